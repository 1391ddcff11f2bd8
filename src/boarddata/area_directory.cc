// Classifying an area's path and opening its directory once per area: a DOS
// path through the host mapping, a host path as written and then without
// regard to case; either must be a directory whose listing can be read, and
// that listing then answers the area's lookups. Its regular files can be
// listed too, while it is open.
#include "boarddata/area_directory.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "hostfs/host_drives.h"
#include "hostfs/host_transfer.h"

namespace kordelan {

namespace {

constexpr char kDosSeparator = '\\';
constexpr char kHostSeparator = '/';
constexpr char kDriveEnd[] = ":";
constexpr char kWorkingDirectory[] = ".";  // the directory of an empty path

// True iff `path` is a DOS name: it holds a backslash or begins with a drive.
bool IsDosPath(const std::string& path) {
  return path.find(kDosSeparator) != std::string::npos || (path.size() >= 2 && path[1] == ':');
}

// True iff `failure` is the host's refusal to read a directory that is there.
bool IsReadRefusal(const Failure& failure) {
  return failure.host_error == EACCES || failure.host_error == EPERM;
}

// True iff names can be looked up in the directory open on `fd`, whether or
// not it can be listed.
bool IsSearchable(RunContext& run, int fd) {
  struct stat info;
  return run.host->FStatAt(fd, ".", &info, 0) == 0;
}

// The DOS path's directory opened, listed and closed again: no failure iff
// it can be.
Failure ListDosDirectory(RunContext& run, const std::string& prefix) {
  ExpandedPath path;
  if (Failure failure = run.names.ExpandPath(prefix, &path)) return failure;
  if (path.file) return kPathNotFound;
  int fd = -1;
  if (Failure failure = run.names.OpenDirectoryOf(path, &fd)) return failure;
  Failure listed = run.names.ListDirectory(fd);
  run.host->Close(fd);  // only read: its close result tells nothing
  return listed;
}

}  // namespace

namespace {

// The area's path field as text, or none when it has no end.
std::optional<std::string> AreaPathText(const AreaRecord& area) {
  const unsigned char* field = &area[kAreaPathOffset];
  const void* end = std::memchr(field, '\0', kAreaPathWidth);
  if (end == nullptr) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(field),
                     static_cast<const unsigned char*>(end) - field);
}

// The path the area's directory is opened by: a relative host path is taken
// against the root, as the board takes it.
std::string AreaOpenPath(const std::string& shown, const std::string& root) {
  const bool relative = !shown.empty() && shown[0] != kHostSeparator && !IsDosPath(shown);
  return shown.empty() ? root : relative && !root.empty() ? root + shown : shown;
}

}  // namespace

std::optional<FileIdentity> IdentifyAreaDirectory(RunContext& run, const AreaRecord& area,
                                                  const std::string& root) {
  const std::optional<std::string> shown = AreaPathText(area);
  if (!shown) return std::nullopt;
  const std::string path = AreaOpenPath(*shown, root);
  int fd = -1;
  if (IsDosPath(path) || path.empty()) return std::nullopt;  // known by its listing only
  if (run.names.OpenHostDirectoryInAnyCase(path, &fd)) return std::nullopt;
  struct stat info;
  const bool known = RetryInterrupted([&] { return run.host->FStat(fd, &info); }) == 0;
  run.host->Close(fd);
  if (!known) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

AreaDirectory OpenAreaDirectory(RunContext& run, const AreaRecord& area, const std::string& root) {
  AreaDirectory directory;
  const std::optional<std::string> text = AreaPathText(area);
  if (!text) return directory;  // a path without its end
  directory.shown = *text;
  const std::string& shown = directory.shown;
  if (shown.empty() && root.empty()) {
    directory.usable = true;  // the working directory
    return directory;
  }
  const std::string path = AreaOpenPath(shown, root);
  if (IsDosPath(path)) {
    char last = path.back();
    directory.prefix =
        last == kDosSeparator || last == kHostSeparator ? path : path + kDosSeparator;
    directory.shown_prefix = directory.prefix;
    const Failure listed = ListDosDirectory(run, directory.prefix);
    directory.usable = !listed;
    directory.unreadable = IsReadRefusal(listed);
    return directory;
  }
  directory.shown_prefix = path.back() == kHostSeparator ? path : path + kHostSeparator;
  int fd = -1;
  if (Failure failure = run.names.OpenHostDirectoryInAnyCase(path, &fd)) {
    directory.unreadable = IsReadRefusal(failure);
    return directory;
  }
  if (Failure failure = run.names.ListDirectory(fd)) {
    if (IsReadRefusal(failure) && IsSearchable(run, fd)) {
      directory.listing_unread = true;  // exact spellings are still found
    } else {
      directory.unreadable = IsReadRefusal(failure);
      run.host->Close(fd);
      return directory;
    }
  }
  directory.fd = fd;
  run.names.SetAnchor(kAreaAnchorDrive, fd);
  directory.prefix = std::string(1, kAreaAnchorDrive) + kDriveEnd;
  directory.usable = true;
  return directory;
}

bool ListAreaFiles(RunContext& run, const AreaDirectory& directory, DirectoryFiles* files) {
  if (directory.fd >= 0) return ListRegularFiles(*run.host, directory.fd, files) == 0;
  const int fd = OpenAreaFiles(run, directory);
  if (fd < 0) return false;
  bool listed = ListRegularFiles(*run.host, fd, files) == 0;
  run.host->Close(fd);  // only read: its close result tells nothing
  return listed;
}

int OpenAreaFiles(RunContext& run, const AreaDirectory& directory) {
  if (directory.fd >= 0) {
    return RetryInterrupted([&] {
      return run.host->OpenAt(directory.fd, kWorkingDirectory, O_RDONLY | O_DIRECTORY | O_CLOEXEC,
                              0);
    });
  }
  ExpandedPath path;
  const std::string& name = directory.prefix.empty() ? kWorkingDirectory : directory.prefix;
  if (run.names.ExpandPath(name, &path) || path.file) return -1;
  int fd = -1;
  if (run.names.OpenDirectoryOf(path, &fd)) return -1;
  return fd;
}

bool AreaPathIsShared(const BoardData& board, int area_index) {
  const AreaRecord& own = board.area_table[area_index - 1];
  for (int i = 1; i <= board.area_count; ++i) {
    const AreaRecord& other = board.area_table[i - 1];
    if (i != area_index &&
        std::memcmp(&own[kAreaPathOffset], &other[kAreaPathOffset], kAreaPathWidth) == 0) {
      return true;
    }
  }
  return false;
}

void DropAreaListing(RunContext& run, const AreaDirectory& directory) {
  if (directory.fd >= 0) run.names.DropListing(directory.fd);
}

void CloseAreaDirectory(RunContext& run, AreaDirectory* directory) {
  if (directory->fd < 0) return;
  run.names.SetAnchor(kAreaAnchorDrive, -1);
  run.host->Close(directory->fd);
  directory->fd = -1;
}

}  // namespace kordelan
