// A host on which some files are read-only, as a mode of 0444 makes them for
// anyone but root: opening one of them for writing is refused. The tests run
// as root too, where a mode would not refuse anything.
#ifndef TESTS_SUPPORT_READ_ONLY_HOST_H_
#define TESTS_SUPPORT_READ_ONLY_HOST_H_

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "support/fault_host.h"

namespace kordelan {

class ReadOnlyFilesHost : public FaultHost {
 public:
  // The files whose last name component is one of `names` are read-only.
  explicit ReadOnlyFilesHost(std::set<std::string> names) : names_(std::move(names)) {}

  int OpenAt(int dir_fd, const char* name, int flags, mode_t mode) override {
    const char* slash = std::strrchr(name, '/');
    std::string last = slash == nullptr ? name : slash + 1;
    if ((flags & O_ACCMODE) != O_RDONLY && names_.count(last) != 0) return -EACCES;
    return FaultHost::OpenAt(dir_fd, name, flags, mode);
  }

 private:
  std::set<std::string> names_;
};

}  // namespace kordelan

#endif  // TESTS_SUPPORT_READ_ONLY_HOST_H_
