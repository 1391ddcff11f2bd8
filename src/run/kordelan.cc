// The run from start to end: start-up, the board's files, the areas, and the
// one trap that every end of the run passes through.
#include "run/kordelan.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>

#include <cerrno>

#include "boarddata/board_paths.h"
#include "common/conditions.h"
#include "common/stop_signals.h"
#include "run/area_selection.h"
#include "run/console.h"
#include "run/startup.h"

namespace kordelan {

namespace {

constexpr char kDriveCVariable[] = "KORDELAN_DRIVE_C";
constexpr int kExitCode = 0;

// The canonical host path of `path`, or empty.
std::string CanonicalPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return {};
  return resolved;
}

int CountComponents(const std::string& path) {
  int count = 0;
  bool in_component = false;
  for (char c : path) {
    if (c == '/') {
      in_component = false;
    } else if (!in_component) {
      in_component = true;
      ++count;
    }
  }
  return count;
}

// How many levels the working directory lies below the root of drive C:
// (0 when it does not lie below it).
int WorkingDirectoryDepth(const std::string& working_directory, const Environment& environment) {
  std::string here = CanonicalPath(working_directory);
  if (here.empty()) return 0;
  std::string root = "/";
  if (std::optional<std::string> moved = environment(kDriveCVariable)) {
    root = CanonicalPath(*moved);
    if (root.empty()) return 0;
  }
  if (root == "/") return CountComponents(here);
  if (here == root) return 0;
  if (here.compare(0, root.size() + 1, root + "/") != 0) return 0;
  return CountComponents(here) - CountComponents(root);
}

}  // namespace

int RunKordelan(const Invocation& invocation) {
  Host* host = invocation.host != nullptr ? invocation.host : &RealHost();
  Environment environment = invocation.environment
                                ? invocation.environment
                                : [](const std::string&) { return std::optional<std::string>(); };
  int working_fd;
  do working_fd = host->OpenAt(AT_FDCWD, invocation.working_directory.c_str(),
                               O_PATH | O_DIRECTORY, 0);
  while (working_fd == -EINTR);
  RunState run(host, working_fd, WorkingDirectoryDepth(invocation.working_directory, environment),
               invocation.console_fd, environment);
  try {
    StartUp(run, invocation.arguments);
    ReadChainFile(run, run.board);
    LoadAreaList(run, run.board);
    SelectAreas(run);
  } catch (const RunEnded& how) {
    EndRun(run, how);
  }
  if (working_fd >= 0) host->Close(working_fd);
  if (int signal = StopSignal(); signal != 0) return kStoppedBySignal + signal;
  return kExitCode;
}

}  // namespace kordelan
