// Drive roots on the host, named by the environment, and what a name needs to
// know of them: whether a drive exists, and how far C:'s current directory
// lies below its root.
#include "hostfs/host_drives.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "hostfs/directory_handle.h"
#include "hostfs/host_transfer.h"

namespace kordelan {

namespace {

constexpr char kDefaultCurrentRoot[] = "/";
constexpr char kDriveVariablePrefix[] = "KORDELAN_DRIVE_";
constexpr char kThisDirectory[] = ".";
constexpr char kParentDirectory[] = "..";
constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY;  // walked through, never read

// True iff `a` and `b` describe the same directory.
bool SameDirectory(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::optional<std::string> HostDrives::DriveRoot(char drive) const {
  if (drive < 'A' || drive > 'Z') return std::nullopt;
  std::optional<std::string> value = variable_(std::string(kDriveVariablePrefix) + drive);
  if (value && !value->empty()) return value;
  if (drive == kCurrentDrive) return std::string(kDefaultCurrentRoot);
  return std::nullopt;
}

bool HostDrives::DriveExists(char drive) {
  if (drive == kAnchorDrive || drive == kAreaAnchorDrive) return anchor_fd(drive) >= 0;
  std::optional<std::string> root = DriveRoot(drive);
  if (!root) return false;
  struct stat info;
  int result = RetryInterrupted([&] { return host_->FStatAt(AT_FDCWD, root->c_str(), &info, 0); });
  return result == 0 && S_ISDIR(info.st_mode);
}

int HostDrives::CurrentDirectoryDepth() {
  if (depth_ == kNotMeasured) depth_ = MeasureDepth();
  return depth_;
}

int HostDrives::MeasureDepth() {
  if (working_directory_fd_ < 0 && working_directory_fd_ != AT_FDCWD) return 0;
  std::string root_path = *DriveRoot(kCurrentDrive);
  struct stat root;
  int result =
      RetryInterrupted([&] { return host_->FStatAt(AT_FDCWD, root_path.c_str(), &root, 0); });
  if (result != 0) return 0;
  DirectoryHandle directory(host_);
  directory.Borrow(working_directory_fd_);
  struct stat here;
  result =
      RetryInterrupted([&] { return host_->FStatAt(directory.fd(), kThisDirectory, &here, 0); });
  if (result != 0) return 0;
  for (int depth = 0;; ++depth) {
    if (SameDirectory(here, root)) return depth;
    int parent = RetryInterrupted(
        [&] { return host_->OpenAt(directory.fd(), kParentDirectory, kDirectoryFlags, 0); });
    if (parent < 0) return 0;
    directory.Own(parent);
    struct stat above;
    if (RetryInterrupted([&] { return host_->FStat(parent, &above); }) != 0) return 0;
    // Only the host's root is its own parent: C:'s root was not on the way.
    if (SameDirectory(above, here)) return 0;
    here = above;
  }
}

}  // namespace kordelan
