// The seam at the host's file-system calls. Every call the run makes on the
// host goes through a Host, so that a test can make any one of them fail.
#ifndef HOSTFS_HOST_H_
#define HOSTFS_HOST_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace kordelan {

// Each call returns what the POSIX call returns, except that a failure is the
// negated errno value (-ENOENT) instead of -1 with errno set. No call retries
// after EINTR; callers do, through RetryInterrupted (hostfs/host_transfer.h).
class Host {
 public:
  virtual ~Host() = default;
  virtual int OpenAt(int dir_fd, const char* name, int flags, mode_t mode);
  virtual ssize_t Read(int fd, void* buffer, size_t count);
  virtual ssize_t PRead(int fd, void* buffer, size_t count, off_t offset);
  virtual ssize_t Write(int fd, const void* buffer, size_t count);
  virtual ssize_t PWrite(int fd, const void* buffer, size_t count, off_t offset);
  virtual int Close(int fd);
  virtual int FStat(int fd, struct stat* info);
  virtual int FStatAt(int dir_fd, const char* name, struct stat* info, int flags);
  // lseek(2): the new offset, or the negated errno value.
  virtual off_t LSeek(int fd, off_t offset, int whence);
  virtual int FTruncate(int fd, off_t length);
  // Flushes the file's data (and the size that reaches it) to the medium; on
  // a directory opened for reading, its entries.
  virtual int FDataSync(int fd);
  virtual int UnlinkAt(int dir_fd, const char* name);
  // renameat(2): the entry `old_name` of `old_dir_fd` becomes `new_name` of
  // `new_dir_fd`, in one step replacing what stood under that name.
  virtual int RenameAt(int old_dir_fd, const char* old_name, int new_dir_fd, const char* new_name);
  // readlinkat(2): the target of the link `name`, or the negated errno value.
  virtual int ReadLinkAt(int dir_fd, const char* name, std::string* target);
  // fchmod(2) and fchown(2).
  virtual int FChmod(int fd, mode_t mode);
  virtual int FChown(int fd, uid_t owner, gid_t group);
  // flock(2): an advisory lock on the open file description.
  virtual int Flock(int fd, int operation);
  // Lists the entry names of the directory open on `dir_fd` ("." and ".."
  // left out) without moving that descriptor; opens and closes its own.
  // With `regular`, also whether each entry is listed as a regular file:
  // false wherever the file system does not say.
  virtual int ReadDirectory(int dir_fd, std::vector<std::string>* names,
                            std::vector<bool>* regular);
  // The processors this process may run on (at least 1).
  virtual int AvailableProcessors();
};

// The host itself.
Host& RealHost();

}  // namespace kordelan

#endif  // HOSTFS_HOST_H_
