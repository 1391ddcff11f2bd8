// The guard before any output is opened: no output of the run may replace
// or shadow a board file, nor (on the long face) lie in the data directory,
// and no two outputs may be one file.
#ifndef RUN_OUTPUT_GUARD_H_
#define RUN_OUTPUT_GUARD_H_

#include "run/run_state.h"

namespace kordelan {

// Judges the report and the lists the run will write; the first output
// refused ends the run with its one line, before anything is opened.
void GuardOutputs(RunState& run);

}  // namespace kordelan

#endif  // RUN_OUTPUT_GUARD_H_
