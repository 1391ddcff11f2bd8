/*
 * Both functions read /proc/self/fd, where Linux shows each open descriptor as a symbolic link
 * named by its number.
 */
#include "support/open_descriptors.h"

#include <filesystem>

namespace kordelan {

int CountOpenDescriptors() {
  int count = 0;
  // The iterator's own descriptor is counted too, so compare counts instead of reading one alone.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

bool IsOpenOn(int fd, const std::string& suffix) {
  std::error_code error;
  const std::string path =
      std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
  return !error && path.size() >= suffix.size() &&
         path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace kordelan
