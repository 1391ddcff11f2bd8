// Counting and failing host calls on request.
#include "support/fault_host.h"

namespace kordelan {

// Starts a fresh count: counted_ and fired_ go back to zero, so fail_at is relative to this call,
// while console_fd_ and directory_reads_ carry over. The settings are plain fields, so arm the
// host before other threads call through it.
void FaultHost::Arm(unsigned kinds, uint64_t fail_at, int error, bool short_write,
                    bool persistent) {
  kinds_ = kinds;
  fail_at_ = fail_at;
  error_ = error;
  short_write_ = short_write;
  persistent_ = persistent;
  counted_ = 0;
  fired_ = false;
}

// Each override asks here before it reaches the real host. With fail_at 3, calls 1 and 2 pass and
// call 3 fails; call 4 passes again unless persistent_ is set.
bool FaultHost::Strike(HostCall kind) {
  if ((kinds_ & static_cast<unsigned>(kind)) == 0) return false;
  // The incremented value is kept locally, so that concurrent calls each get a number of their own
  // and just one of them equals fail_at_.
  const uint64_t count = ++counted_;
  // Comes after the increment: a run armed with 0 fails nothing, yet counted_calls() still tells
  // how many calls there were to fail.
  if (fail_at_ == 0) return false;
  bool strike = persistent_ ? count >= fail_at_ : count == fail_at_;
  if (strike) fired_ = true;
  return strike;
}

int FaultHost::OpenAt(int dir_fd, const char* name, int flags, mode_t mode) {
  // A struck call returns the negated error without opening anything, so no descriptor is left to
  // close.
  if (Strike(HostCall::Open)) return -error_;
  return Host::OpenAt(dir_fd, name, flags, mode);
}

ssize_t FaultHost::Read(int fd, void* buffer, size_t count) {
  if (Strike(HostCall::Read)) return -error_;
  return Host::Read(fd, buffer, count);
}

ssize_t FaultHost::PRead(int fd, void* buffer, size_t count, off_t offset) {
  if (Strike(HostCall::PRead)) return -error_;
  return Host::PRead(fd, buffer, count, offset);
}

ssize_t FaultHost::Write(int fd, const void* buffer, size_t count) {
  // The descriptor is compared first, so a console write never reaches Strike and cannot shift the
  // count.
  if (fd != console_fd_ && Strike(HostCall::Write)) {
    // Half of a single byte would be 0, so writes under 2 bytes get the error even in short-write
    // mode; 7 bytes would store 3.
    if (!short_write_ || count < 2) return -error_;
    return Host::Write(fd, buffer, count / 2);
  }
  return Host::Write(fd, buffer, count);
}

ssize_t FaultHost::PWrite(int fd, const void* buffer, size_t count, off_t offset) {
  if (Strike(HostCall::PWrite)) {
    if (!short_write_ || count < 2) return -error_;
    return Host::PWrite(fd, buffer, count / 2, offset);
  }
  return Host::PWrite(fd, buffer, count, offset);
}

int FaultHost::Close(int fd) {
  if (Strike(HostCall::Close)) {
    Host::Close(fd);  // the descriptor is gone either way, as on Linux
    return -error_;
  }
  return Host::Close(fd);
}

int FaultHost::FStat(int fd, struct stat* info) {
  if (Strike(HostCall::FStat)) return -error_;
  return Host::FStat(fd, info);
}

int FaultHost::FStatAt(int dir_fd, const char* name, struct stat* info, int flags) {
  if (Strike(HostCall::FStatAt)) return -error_;
  return Host::FStatAt(dir_fd, name, info, flags);
}

off_t FaultHost::LSeek(int fd, off_t offset, int whence) {
  if (Strike(HostCall::LSeek)) return -error_;
  return Host::LSeek(fd, offset, whence);
}

int FaultHost::FTruncate(int fd, off_t length) {
  if (Strike(HostCall::FTruncate)) return -error_;
  return Host::FTruncate(fd, length);
}

int FaultHost::FDataSync(int fd) {
  if (Strike(HostCall::FDataSync)) return -error_;
  return Host::FDataSync(fd);
}

int FaultHost::UnlinkAt(int dir_fd, const char* name) {
  if (Strike(HostCall::UnlinkAt)) return -error_;
  return Host::UnlinkAt(dir_fd, name);
}

int FaultHost::RenameAt(int old_dir_fd, const char* old_name, int new_dir_fd,
                        const char* new_name) {
  if (Strike(HostCall::RenameAt)) return -error_;
  return Host::RenameAt(old_dir_fd, old_name, new_dir_fd, new_name);
}

int FaultHost::Flock(int fd, int operation) {
  if (Strike(HostCall::Flock)) return -error_;
  return Host::Flock(fd, operation);
}

int FaultHost::ReadDirectory(int dir_fd, std::vector<std::string>* names,
                             std::vector<bool>* regular) {
  // Counted before Strike, whatever kinds are armed, so refused reads are included.
  ++directory_reads_;
  if (Strike(HostCall::ReadDirectory)) return -error_;
  return Host::ReadDirectory(dir_fd, names, regular);
}

}  // namespace kordelan
