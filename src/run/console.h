// The usage screen and the end of the run: the one trap that every end of
// the run passes.
#ifndef RUN_CONSOLE_H_
#define RUN_CONSOLE_H_

#include <string>

#include "hostfs/conditions.h"
#include "run/run_state.h"

namespace kordelan {

extern const char kBanner[];

// Prints the usage screen, with the section of long options after it when
// `with_long_options`, and ends the run.
[[noreturn]] void ShowUsage(RunState& run, bool with_long_options);
// Shows the program's name and version and its copyright, each line ending
// with LF, and ends the run.
[[noreturn]] void ShowVersion(RunState& run);

// "Unrecoverable error #N encountered...  Exiting." and two line ends.
std::string UnrecoverableMessage(int condition);

// Why `failure` refused a file, in plain words: "no such directory", "name
// too long", "permission denied" and the like.
std::string PlainCause(const Failure& failure);

// The one trap at the top of the run. For an unrecoverable condition it
// prints its message; then it closes the DIRS.DAT, report and database
// channels and every other open channel (the report's document, if it is
// one, gets its closing first), writing out their buffers. A
// failure while closing prints its message once (unless one was printed
// already) and the closing goes on. Last, the journal is closed and the
// board's lock given up.
void EndRun(RunState& run, const RunEnded& how);

}  // namespace kordelan

#endif  // RUN_CONSOLE_H_
