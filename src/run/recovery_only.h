// A run that only finishes what an interrupted run left (--recover), as a
// board's start does before its first node comes up after a power loss.
#ifndef RUN_RECOVERY_ONLY_H_
#define RUN_RECOVERY_ONLY_H_

#include "run/run_state.h"

namespace kordelan {

// Ends a --recover run once the journal's entries are finished or kept,
// saying "Nothing to recover." when the journal held none.
[[noreturn]] void EndRecoveryOnly(RunState& run);

// The exit status of a --recover run: 0 when everything is finished or there
// was nothing, 1 when an entry is kept or finishing one failed, 2 when the
// run did not get as far as the journal or refused it.
int RecoveryOnlyStatus(const RunState& run);

}  // namespace kordelan

#endif  // RUN_RECOVERY_ONLY_H_
