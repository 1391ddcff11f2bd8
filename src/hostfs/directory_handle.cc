// Directory descriptors along a walk: the one held is closed when the walk
// moves on from it, unless it was only borrowed.
#include "hostfs/directory_handle.h"

namespace kordelan {

void DirectoryHandle::Borrow(int fd) {
  Release();
  fd_ = fd;
}

void DirectoryHandle::Own(int fd) {
  Release();
  fd_ = fd;
  owned_ = true;
}

void DirectoryHandle::Release() {
  // A directory descriptor was only read; its close result tells nothing.
  if (owned_) host_->Close(fd_);
  fd_ = -1;
  owned_ = false;
}

}  // namespace kordelan
