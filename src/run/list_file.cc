// Writing a list after the run, whole, to its file or to the console.
#include "run/list_file.h"

#include "hostfs/conditions.h"
#include "runtime/text.h"

namespace kordelan {

namespace {

constexpr char kCouldNotOpen[] = "ERROR - Unable to open {} '{}'!\r\n";

}  // namespace

void WriteListLines(RunContext& run, const std::vector<std::string>& lines,
                    const std::optional<std::string>& host_path, const std::string& list_name) {
  if (!host_path) {
    for (const std::string& line : lines) PrintMessage(run, line + kCrLf);
    return;
  }
  int number = LowestFreeChannel(run.io);
  if (OpenHostChannel(run.io, "O", number, *host_path) != 0) {
    PrintMessage(run, FillIn(kCouldNotOpen, {list_name, *host_path}));
    return;
  }
  for (const std::string& line : lines) ChannelWriteLine(run.io, number, line);
  CloseChannel(run.io, number);
}

}  // namespace kordelan
