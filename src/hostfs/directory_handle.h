// A directory descriptor held along a walk through host directories.
#ifndef HOSTFS_DIRECTORY_HANDLE_H_
#define HOSTFS_DIRECTORY_HANDLE_H_

#include "hostfs/host.h"

namespace kordelan {

// Holds one directory descriptor at a time: borrowed (never closed here) or
// owned (closed when it is replaced or the handle goes).
class DirectoryHandle {
 public:
  explicit DirectoryHandle(Host* host) : host_(host) {}
  ~DirectoryHandle() { Release(); }
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;

  // Holds `fd`, which someone else closes (AT_FDCWD allowed).
  void Borrow(int fd);
  // Holds `fd` and closes it when done.
  void Own(int fd);
  // The descriptor held; -1 before any.
  int fd() const { return fd_; }

 private:
  void Release();

  Host* host_;
  int fd_ = -1;
  bool owned_ = false;
};

}  // namespace kordelan

#endif  // HOSTFS_DIRECTORY_HANDLE_H_
