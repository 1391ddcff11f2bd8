// How a run given a long option ended, as its exit status says it.
#include "run/exit_status.h"

#include "run/run_state.h"

namespace kordelan {

int LongFaceStatus(const RunState& run) {
  if (!run.areas_begun) {
    return run.usage_shown && run.end_condition == 0 ? kExitAllDone : kExitNotStarted;
  }
  if (run.end_condition != 0 || run.tally.skipped > 0 || run.failure_noted) return kExitNotAllDone;
  return kExitAllDone;
}

}  // namespace kordelan
