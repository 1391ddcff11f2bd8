// Taking the board's lock: the directory of DIRS.DAT is opened for reading
// and locked without waiting, so that a second run learns at once that the
// board is busy.
#include "boarddata/board_lock.h"

#include <sys/file.h>

#include <cerrno>

#include "boarddata/board_paths.h"
#include "hostfs/host_transfer.h"

namespace kordelan {

BoardLock LockDataDirectory(RunContext& run, const std::string& data_directory, int* fd) {
  *fd = -1;
  ExpandedPath path;
  if (run.names.ExpandPath(data_directory + kAreaListFile, &path)) {
    return BoardLock::Unavailable;
  }
  int directory = -1;
  if (run.names.OpenDirectoryOf(path, &directory)) return BoardLock::Unavailable;
  int result = RetryInterrupted([&] { return run.host->Flock(directory, LOCK_EX | LOCK_NB); });
  if (result == 0) {
    *fd = directory;
    return BoardLock::Held;
  }
  run.host->Close(directory);  // only read: its close result tells nothing
  return result == -EWOULDBLOCK ? BoardLock::Busy : BoardLock::Unavailable;
}

}  // namespace kordelan
