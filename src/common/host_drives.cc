// Drive roots on the host, named by the environment, and what a name needs to
// know of them: whether a drive exists, and how far C:'s current directory
// lies below its root.
#include "common/host_drives.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "common/host_transfer.h"

namespace kordelan {

namespace {

constexpr char kDefaultCurrentRoot[] = "/";
constexpr char kDriveVariablePrefix[] = "KORDELAN_DRIVE_";

}  // namespace

std::optional<std::string> HostDrives::DriveRoot(char drive) const {
  if (drive < 'A' || drive > 'Z') return std::nullopt;
  std::optional<std::string> value = variable_(std::string(kDriveVariablePrefix) + drive);
  if (value && !value->empty()) return value;
  if (drive == kCurrentDrive) return std::string(kDefaultCurrentRoot);
  return std::nullopt;
}

bool HostDrives::DriveExists(char drive) {
  std::optional<std::string> root = DriveRoot(drive);
  if (!root) return false;
  struct stat info;
  int result = RetryInterrupted([&] { return host_->FStatAt(AT_FDCWD, root->c_str(), &info, 0); });
  return result == 0 && S_ISDIR(info.st_mode);
}

int HostDrives::CurrentDirectoryDepth() { return working_directory_depth_; }

}  // namespace kordelan
