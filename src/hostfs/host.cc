// The real host calls behind the seam.
#include "hostfs/host.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>  // PATH_MAX
#include <cstdio>   // renameat
#include <cstring>

namespace kordelan {

namespace {

// Each method here makes its host call at once and keeps no state between calls. Most hand the
// outcome to Result, which reads errno straight after the call and folds it into the return value:
// a failed open with errno 2 comes back as -2. ReadLinkAt and ReadDirectory negate errno
// themselves, because they fill the caller's containers and return 0 on success.
template <typename T>
T Result(T value) {
  return value < 0 ? static_cast<T>(-errno) : value;
}

}  // namespace

int Host::OpenAt(int dir_fd, const char* name, int flags, mode_t mode) {
  // Close-on-exec is added here, so callers need not ask for it and no descriptor opened this way
  // passes into a program the process executes.
  return Result(::openat(dir_fd, name, flags | O_CLOEXEC, mode));
}

ssize_t Host::Read(int fd, void* buffer, size_t count) { return Result(::read(fd, buffer, count)); }

ssize_t Host::PRead(int fd, void* buffer, size_t count, off_t offset) {
  return Result(::pread(fd, buffer, count, offset));
}

ssize_t Host::Write(int fd, const void* buffer, size_t count) {
  return Result(::write(fd, buffer, count));
}

ssize_t Host::PWrite(int fd, const void* buffer, size_t count, off_t offset) {
  return Result(::pwrite(fd, buffer, count, offset));
}

int Host::Close(int fd) { return Result(::close(fd)); }

int Host::FStat(int fd, struct stat* info) {
#if defined(__x86_64__) && defined(SYS_fstat)
  // The kernel's own fstat, whose stat is the C library's here: the library
  // makes fstat an fstatat of an empty name, which costs the kernel a copy
  // of that name on each of the run's million calls.
  return Result(static_cast<int>(::syscall(SYS_fstat, fd, info)));
#else
  return Result(::fstat(fd, info));
#endif
}

int Host::FStatAt(int dir_fd, const char* name, struct stat* info, int flags) {
  return Result(::fstatat(dir_fd, name, info, flags));
}

off_t Host::LSeek(int fd, off_t offset, int whence) { return Result(::lseek(fd, offset, whence)); }

int Host::FTruncate(int fd, off_t length) { return Result(::ftruncate(fd, length)); }

int Host::FDataSync(int fd) { return Result(::fdatasync(fd)); }

int Host::UnlinkAt(int dir_fd, const char* name) { return Result(::unlinkat(dir_fd, name, 0)); }

int Host::ReadLinkAt(int dir_fd, const char* name, std::string* target) {
  char buffer[PATH_MAX];
  ssize_t length = ::readlinkat(dir_fd, name, buffer, sizeof buffer);
  if (length < 0) return -errno;
  // readlinkat cuts a long target short without an error, so a full buffer may hold only part of
  // it. With a PATH_MAX of 4096, 4095 bytes are accepted and 4096 refused.
  if (static_cast<size_t>(length) == sizeof buffer) return -ENAMETOOLONG;
  target->assign(buffer, static_cast<size_t>(length));
  return 0;
}

int Host::FChmod(int fd, mode_t mode) { return Result(::fchmod(fd, mode)); }

int Host::FChown(int fd, uid_t owner, gid_t group) { return Result(::fchown(fd, owner, group)); }

int Host::RenameAt(int old_dir_fd, const char* old_name, int new_dir_fd, const char* new_name) {
  return Result(::renameat(old_dir_fd, old_name, new_dir_fd, new_name));
}

int Host::Flock(int fd, int operation) { return Result(::flock(fd, operation)); }

int Host::AvailableProcessors() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
  return std::max(CPU_COUNT(&allowed), 1);
}

int Host::ReadDirectory(int dir_fd, std::vector<std::string>* names, std::vector<bool>* regular) {
  // A dup of `dir_fd` would share its read position; opening "." gives a separate one, and works
  // even when `dir_fd` is a path descriptor.
  int fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -errno;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    // Kept before the close, which may overwrite errno.
    int error = errno;
    ::close(fd);
    return -error;
  }
  names->clear();
  if (regular != nullptr) regular->clear();
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared on each turn because storing a name may have changed it.
    errno = 0;
    struct dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    names->emplace_back(name);
    if (regular != nullptr) regular->push_back(entry->d_type == DT_REG);
  }
  // Read before closedir can change it. After an error the names gathered so far stay in `names`.
  int error = errno;
  ::closedir(dir);
  return error != 0 ? -error : 0;
}

Host& RealHost() {
  static Host host;
  return host;
}

}  // namespace kordelan
