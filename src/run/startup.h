// Start-up: the command text, the console, the usage screen, the banner,
// the report file and the area option, in that order.
#ifndef RUN_STARTUP_H_
#define RUN_STARTUP_H_

#include <string>
#include <vector>

#include "run/run_state.h"

namespace kordelan {

// Runs start-up on the program's `arguments`. Returns when the run goes on
// with the board's files; every other outcome ends the run (RunEnded).
void StartUp(RunState& run, const std::vector<std::string>& arguments);

// Prints "ERROR - Unable to open list file '...'!  Exiting..." and ends the run.
[[noreturn]] void StopForListFile(RunState& run);

}  // namespace kordelan

#endif  // RUN_STARTUP_H_
