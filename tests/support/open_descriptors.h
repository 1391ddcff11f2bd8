// What this process holds open, read from /proc/self/fd: how many
// descriptors (tests compare it before and after to show that nothing was
// left open), and which file one of them is open on.
#ifndef TESTS_SUPPORT_OPEN_DESCRIPTORS_H_
#define TESTS_SUPPORT_OPEN_DESCRIPTORS_H_

#include <string>

namespace kordelan {

int CountOpenDescriptors();

// True iff descriptor `fd` of this process is open on a file whose path
// ends with `suffix`.
bool IsOpenOn(int fd, const std::string& suffix);

}  // namespace kordelan

#endif  // TESTS_SUPPORT_OPEN_DESCRIPTORS_H_
