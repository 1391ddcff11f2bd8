// The console and the end of the run: PrintMessage, the usage screen, the
// normal end (QuitRun) and the one trap that every end of the run passes.
#ifndef RUN_CONSOLE_H_
#define RUN_CONSOLE_H_

#include <string>

#include "common/conditions.h"
#include "run/run_state.h"

namespace kordelan {

extern const char kBanner[];
extern const char kExiting[];  // the second half of every split stop message

// Writes `text` to the console as one message; adds nothing.
void PrintMessage(RunState& run, const std::string& text);

// Ends the run normally: closes every channel (EndRun) and exits with 0.
[[noreturn]] void QuitRun(RunState& run);

// Prints the usage screen and ends the run.
[[noreturn]] void ShowUsage(RunState& run);

// "Unrecoverable error #N encountered...  Exiting." and two line ends.
std::string UnrecoverableMessage(int condition);

// The one trap at the top of the run. For an unrecoverable condition it
// prints its message; then it closes the DIRS.DAT, report and database
// channels and every other open channel, writing out their buffers. A
// failure while closing prints its message once (unless one was printed
// already) and the closing goes on.
void EndRun(RunState& run, const RunEnded& how);

}  // namespace kordelan

#endif  // RUN_CONSOLE_H_
