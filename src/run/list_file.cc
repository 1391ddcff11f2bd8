// Writing a list after the run, whole, to its file or to the console.
#include "run/list_file.h"

#include "hostfs/conditions.h"
#include "run/console.h"
#include "runtime/text.h"

namespace kordelan {

namespace {

// Prints the lines to the console, or opens the host file on a free channel, writes them and
// closes it; when the open fails, one console message takes the list's place and the result is
// false.
constexpr char kCouldNotOpen[] = "ERROR - Unable to open {} '{}': {}!\r\n";

}  // namespace

bool WriteListLines(RunContext& run, const std::vector<std::string>& lines,
                    const std::optional<std::string>& host_path, const std::string& list_name) {
  if (!host_path) {
    for (const std::string& line : lines) PrintMessage(run, line + kCrLf);
    return true;
  }
  // Channels the run still has open keep their numbers this way.
  int number = LowestFreeChannel(run.io);
  if (Failure failure = TryOpenHostChannel(run.io, "O", number, *host_path)) {
    PrintMessage(run, FillIn(kCouldNotOpen, {list_name, *host_path, PlainCause(failure)}));
    return false;
  }
  for (const std::string& line : lines) ChannelWriteLine(run.io, number, line);
  CloseChannel(run.io, number);
  return true;
}

}  // namespace kordelan
