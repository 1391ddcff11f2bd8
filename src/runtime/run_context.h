// What every step of a run shares, below any board: the host and the
// environment, the text store, DOS names on the host, the
// channel table and the console channel with its PrintMessage.
#ifndef RUNTIME_RUN_CONTEXT_H_
#define RUNTIME_RUN_CONTEXT_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hostfs/host.h"
#include "hostfs/host_names.h"
#include "hostfs/opens_ahead.h"
#include "runtime/channel.h"
#include "runtime/progress_line.h"
#include "runtime/text_store.h"
#include "runtime/worker_pool.h"

namespace kordelan {

// Reads one environment variable; nullopt when it is not set.
using Environment = std::function<std::optional<std::string>(const std::string&)>;

extern const char kExiting[];  // the second half of every split stop message

// While an area is read again after its file changed under the run, the
// console says nothing it has said: the messages of the area's first try are
// kept, and each one a later try prints again in the same order is left out.
struct ConsoleReplay {
  bool recording = false;
  std::vector<std::string> said;
  size_t next = 0;         // the message a repeat is matched against next
  bool repeating = false;  // until a try says something new
};

struct RunContext {
  RunContext(Host* host, int working_directory_fd, int console_fd, Environment environment)
      : host(host),
        environment(std::move(environment)),
        names(host, working_directory_fd, this->environment),
        io(host, &names, &store, console_fd) {}
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  Host* host;
  Environment environment;
  TextStore store;
  HostNames names;
  Channels io;
  // The threads that open the files of lookups ahead, once a run asks for
  // them; they last to the run's end.
  std::unique_ptr<OpensAheadPool> lookup_pool;
  // The threads that describe uploads (--add-orphans), once there are any.
  std::unique_ptr<WorkerPool> worker_pool;
  int console_channel = 0;
  // True iff the last console message left its line open (no line end).
  bool console_line_open = false;
  ConsoleReplay replay;
  // The progress line on standard error when the console is a terminal
  // too: taken off the screen before each console message, and put back
  // below it once the message has ended its line.
  ProgressLine* progress = nullptr;
};

// Writes `text` to the console as one message; adds nothing. A stop signal
// that has come ends the run first: every file is whole between messages.
void PrintMessage(RunContext& run, const std::string& text);

// Ends the run normally: unwinds to the top of the run, which closes every
// channel; the exit code is 0.
[[noreturn]] void QuitRun(RunContext& run);

}  // namespace kordelan

#endif  // RUNTIME_RUN_CONTEXT_H_
