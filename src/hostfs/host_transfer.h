// Host calls carried through to the end: a call repeated for as long as it is
// interrupted, and whole transfers that go on after short reads and writes.
// Everything in the run that reads or writes all of a buffer does it here.
#ifndef HOSTFS_HOST_TRANSFER_H_
#define HOSTFS_HOST_TRANSFER_H_

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "hostfs/host.h"

namespace kordelan {

// Makes `call` (a host call returning a negated errno on failure) until it
// gives anything but -EINTR, and returns that.
template <typename Call>
auto RetryInterrupted(Call call) {
  for (;;) {
    auto result = call();
    if (result != -EINTR) return result;
  }
}

// Writes all `count` bytes at the descriptor's position, going on after
// interruptions and short writes: 0, or the host error (ENOSPC for a write
// that stored nothing).
int WriteAll(Host& host, int fd, const void* bytes, size_t count);

// As WriteAll, at `offset` of `fd`; the descriptor's position is not used.
int WriteAllAt(Host& host, int fd, const void* bytes, size_t count, int64_t offset);

// Reads up to `count` bytes at `offset` of `fd`, going on after
// interruptions and short reads until the end of the file: 0 with `*got` the
// bytes read, or the host error (`*got` then what was read before it).
int ReadAllAt(Host& host, int fd, void* bytes, size_t count, int64_t offset, size_t* got);

}  // namespace kordelan

#endif  // HOSTFS_HOST_TRANSFER_H_
