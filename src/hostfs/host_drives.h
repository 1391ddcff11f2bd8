// The board's drive letters on the host: the host directory that is each
// drive's root (KORDELAN_DRIVE_X, C: the host's root by default), and how far
// C:'s current directory lies below C:'s root, which bounds how far a name
// may climb with "..".
#ifndef HOSTFS_HOST_DRIVES_H_
#define HOSTFS_HOST_DRIVES_H_

#include <functional>
#include <optional>
#include <string>

#include "hostfs/dos_names.h"
#include "hostfs/host.h"

namespace kordelan {

// The drives of host directories the run was given by their host paths: a
// name on one starts in its directory. Their bytes are no letters, so no
// name a sysop types can reach them.
constexpr char kAnchorDrive = '\x01';      // the data directory of --data-dir
constexpr char kAreaAnchorDrive = '\x02';  // the directory of the area being updated

// Reads one environment variable; nullopt when it is not set.
using VariableReader = std::function<std::optional<std::string>(const std::string&)>;

class HostDrives : public DriveFacts {
 public:
  // `working_directory_fd` is C:'s current directory (AT_FDCWD for the
  // process's own), or the negated host error that opening it gave; it is
  // never closed here. `variable` reads the environment.
  HostDrives(Host* host, int working_directory_fd, VariableReader variable)
      : host_(host), working_directory_fd_(working_directory_fd), variable_(std::move(variable)) {}

  // The host path of the root of `drive`: KORDELAN_DRIVE_X when it is set to
  // a text that is not empty, else "/" for C:; none for any other drive.
  std::optional<std::string> DriveRoot(char drive) const;

  // True iff `drive` has a root that is a host directory.
  bool DriveExists(char drive) override;

  // Makes the directory open on `fd` (never closed here) the root and
  // current directory of the anchor drive `drive`; -1 takes it away.
  void SetAnchor(char drive, int fd) { anchors_[AnchorIndex(drive)] = fd; }
  // The directory of anchor drive `drive`, or -1 (also for any other drive).
  int anchor_fd(char drive) const {
    return drive == kAnchorDrive || drive == kAreaAnchorDrive ? anchors_[AnchorIndex(drive)] : -1;
  }

  // The levels between the current directory and C:'s root, found through
  // the host on the first call and kept for the run: 0 when the directory is
  // C:'s root, does not lie below it, or cannot be walked up from.
  int CurrentDirectoryDepth() override;

 private:
  static constexpr int kNotMeasured = -1;

  // Walks up from the current directory, one ".." at a time, to C:'s root.
  int MeasureDepth();

  Host* host_;
  int working_directory_fd_;
  VariableReader variable_;
  static int AnchorIndex(char drive) { return drive == kAnchorDrive ? 0 : 1; }

  int depth_ = kNotMeasured;
  int anchors_[2] = {-1, -1};
};

}  // namespace kordelan

#endif  // HOSTFS_HOST_DRIVES_H_
