// How many descriptors this process holds open, read from /proc/self/fd:
// tests compare it before and after to show that nothing was left open.
#ifndef TESTS_SUPPORT_OPEN_DESCRIPTORS_H_
#define TESTS_SUPPORT_OPEN_DESCRIPTORS_H_

namespace kordelan {

int CountOpenDescriptors();

}  // namespace kordelan

#endif  // TESTS_SUPPORT_OPEN_DESCRIPTORS_H_
