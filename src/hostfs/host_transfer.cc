// Whole transfers over the host seam: each loop goes on until every byte is
// moved, the host refuses, or (reading) the file ends.
#include "hostfs/host_transfer.h"

#include <sys/types.h>

namespace kordelan {

namespace {

// Goes on with `write(bytes, count, done_so_far)` until all is stored.
template <typename Write>
int WriteThrough(const void* bytes, size_t count, Write write) {
  const char* data = static_cast<const char*>(bytes);
  size_t done = 0;
  while (done < count) {
    ssize_t stored = RetryInterrupted([&] { return write(data + done, count - done, done); });
    if (stored < 0) return static_cast<int>(-stored);
    if (stored == 0) return ENOSPC;  // nothing more can be stored
    done += static_cast<size_t>(stored);
  }
  return 0;
}

}  // namespace

int WriteAll(Host& host, int fd, const void* bytes, size_t count) {
  return WriteThrough(bytes, count, [&](const char* data, size_t left, size_t) {
    return host.Write(fd, data, left);
  });
}

int WriteAllAt(Host& host, int fd, const void* bytes, size_t count, int64_t offset) {
  return WriteThrough(bytes, count, [&](const char* data, size_t left, size_t done) {
    return host.PWrite(fd, data, left, static_cast<off_t>(offset + static_cast<int64_t>(done)));
  });
}

int ReadAllAt(Host& host, int fd, void* bytes, size_t count, int64_t offset, size_t* got) {
  char* data = static_cast<char*>(bytes);
  *got = 0;
  while (*got < count) {
    ssize_t read = RetryInterrupted([&] {
      return host.PRead(fd, data + *got, count - *got,
                        static_cast<off_t>(offset + static_cast<int64_t>(*got)));
    });
    if (read < 0) return static_cast<int>(-read);
    if (read == 0) break;  // the end of the file
    *got += static_cast<size_t>(read);
  }
  return 0;
}

}  // namespace kordelan
