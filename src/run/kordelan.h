// The whole run as one call: what main() runs, and what tests and fuzzers
// run many times in one process.
#ifndef RUN_KORDELAN_H_
#define RUN_KORDELAN_H_

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "hostfs/host.h"
#include "runtime/progress_line.h"
#include "runtime/run_context.h"

namespace kordelan {

struct Invocation {
  std::vector<std::string> arguments;  // the words after the program's name
  Environment environment;             // nullptr: no variable is set
  std::string working_directory = ".";
  int console_fd = 1;    // where console messages go
  Host* host = nullptr;  // nullptr: the real host
  // A guard process keeps each .DIR locked until its write is finished,
  // should the process be killed during it. Only the program's entry asks
  // for one: it is forked before the run starts a thread.
  bool guard_writes = false;
  // The run's clock, for the date a listing names; nullptr: the host's.
  std::function<time_t()> clock;
  // The run's steady clock in nanoseconds, for the time the closing summary
  // names; nullptr: the host's.
  std::function<int64_t()> steady_clock;
  // Where the progress line goes and the clock it is timed by; nullptr:
  // standard error and the host's monotonic clock.
  ProgressTerminal* progress_terminal = nullptr;
  MonotonicClock progress_clock;
};

// Runs the program once. Leaves nothing behind between calls (every channel
// is closed) and never exits the process. The result is the exit code: 0, or
// kStoppedBySignal plus the number of the stop signal that ended the run,
// which the program's entry then ends the process with.
constexpr int kStoppedBySignal = 128;
int RunKordelan(const Invocation& invocation);

}  // namespace kordelan

#endif  // RUN_KORDELAN_H_
