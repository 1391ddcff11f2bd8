/*
 * Counts the entries of /proc/self/fd, including the descriptor the iteration itself holds open.
 */
#include "support/open_descriptors.h"

#include <filesystem>

namespace kordelan {

int CountOpenDescriptors() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

}  // namespace kordelan
