// A Host that passes every call to the real host and counts them, and that
// can make one chosen call fail: the seam that tests and sweeps use to
// produce refusals, full disks and I/O errors without privileges.
#ifndef TESTS_SUPPORT_FAULT_HOST_H_
#define TESTS_SUPPORT_FAULT_HOST_H_

#include <atomic>
#include <cstdint>

#include "hostfs/host.h"

namespace kordelan {

enum class HostCall : unsigned {
  Open = 1u << 0,
  Read = 1u << 1,
  PRead = 1u << 2,
  Write = 1u << 3,
  PWrite = 1u << 4,
  Close = 1u << 5,
  FStat = 1u << 6,
  FStatAt = 1u << 7,
  FTruncate = 1u << 8,
  ReadDirectory = 1u << 9,
  FDataSync = 1u << 10,
  UnlinkAt = 1u << 11,
  Flock = 1u << 12,
  RenameAt = 1u << 13,
  LSeek = 1u << 14,
};
constexpr unsigned kAllHostCalls = (1u << 15) - 1;

class FaultHost : public Host {
 public:
  // Counts the calls whose kind is in `kinds`; the `fail_at`-th of them (from
  // 1; 0 fails none) fails with `error`. A `short_write` fault instead lets a
  // write or positioned write store only half of its bytes (at least one
  // fewer than asked). With `persistent`, every counted call from the
  // `fail_at`-th on fails the same way.
  void Arm(unsigned kinds, uint64_t fail_at, int error, bool short_write = false,
           bool persistent = false);
  uint64_t counted_calls() const { return counted_; }
  bool fired() const { return fired_; }
  // The descriptor of standard output, whose writes are never counted.
  void set_console_fd(int fd) { console_fd_ = fd; }
  // Makes directory reads count; ReadDirectory calls seen so far.
  uint64_t directory_reads() const { return directory_reads_; }

  int OpenAt(int dir_fd, const char* name, int flags, mode_t mode) override;
  ssize_t Read(int fd, void* buffer, size_t count) override;
  ssize_t PRead(int fd, void* buffer, size_t count, off_t offset) override;
  ssize_t Write(int fd, const void* buffer, size_t count) override;
  ssize_t PWrite(int fd, const void* buffer, size_t count, off_t offset) override;
  int Close(int fd) override;
  int FStat(int fd, struct stat* info) override;
  int FStatAt(int dir_fd, const char* name, struct stat* info, int flags) override;
  off_t LSeek(int fd, off_t offset, int whence) override;
  int FTruncate(int fd, off_t length) override;
  int FDataSync(int fd) override;
  int UnlinkAt(int dir_fd, const char* name) override;
  int RenameAt(int old_dir_fd, const char* old_name, int new_dir_fd, const char* new_name) override;
  int Flock(int fd, int operation) override;
  int ReadDirectory(int dir_fd, std::vector<std::string>* names,
                    std::vector<bool>* regular) override;
  // One: a run without --threads makes its calls in one order, so that the
  // N-th call is the same call in every run of a sweep.
  int AvailableProcessors() override { return 1; }

 private:
  // True iff this call of `kind` is the one to fail.
  bool Strike(HostCall kind);

  unsigned kinds_ = 0;
  uint64_t fail_at_ = 0;
  int error_ = 0;
  bool short_write_ = false;
  bool persistent_ = false;
  // Atomic: the lookups of a run with --threads call from several threads.
  std::atomic<uint64_t> counted_ = 0;
  std::atomic<bool> fired_ = false;
  int console_fd_ = -1;
  std::atomic<uint64_t> directory_reads_ = 0;
};

}  // namespace kordelan

#endif  // TESTS_SUPPORT_FAULT_HOST_H_
