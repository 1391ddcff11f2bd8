// The board's drive letters on the host: the host directory that is each
// drive's root (KORDELAN_DRIVE_X, C: the host's root by default), and how far
// C:'s current directory lies below C:'s root.
#ifndef COMMON_HOST_DRIVES_H_
#define COMMON_HOST_DRIVES_H_

#include <functional>
#include <optional>
#include <string>

#include "common/dos_names.h"
#include "common/host.h"

namespace kordelan {

// Reads one environment variable; nullopt when it is not set.
using VariableReader = std::function<std::optional<std::string>(const std::string&)>;

class HostDrives : public DriveFacts {
 public:
  // `working_directory_depth` is how many levels C:'s current directory lies
  // below C:'s root. `variable` reads the environment.
  HostDrives(Host* host, int working_directory_depth, VariableReader variable)
      : host_(host), working_directory_depth_(working_directory_depth),
        variable_(std::move(variable)) {}

  // The host path of the root of `drive`: KORDELAN_DRIVE_X when it is set to
  // a text that is not empty, else "/" for C:; none for any other drive.
  std::optional<std::string> DriveRoot(char drive) const;

  // True iff `drive` has a root that is a host directory.
  bool DriveExists(char drive) override;
  int CurrentDirectoryDepth() override;

 private:
  Host* host_;
  int working_directory_depth_;
  VariableReader variable_;
};

}  // namespace kordelan

#endif  // COMMON_HOST_DRIVES_H_
