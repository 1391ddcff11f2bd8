// The temporary file beside a target: the link followed to the final file,
// the stale temporaries of the same target removed, the new one made with
// O_EXCL and the old file's mode and owner, and the rename at the end.
#include "hostfs/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <vector>

#include "hostfs/host_transfer.h"

namespace kordelan {

namespace {

constexpr int kMostLinks = 8;  // links followed to the final file at most
constexpr int kNameAttempts = 64;
constexpr char kTemporaryMark[] = ".kordelan-";
constexpr size_t kSuffixWidth = 6;
constexpr char kSuffixLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr mode_t kNewFileMode = 0644;
constexpr int kTemporaryFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

// The directory part of `path` with its "/" ("" for none) and its last part.
void SplitPath(const std::string& path, std::string* directory, std::string* name) {
  const size_t slash = path.find_last_of('/');
  *directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// The prefix of the temporary files of target `name`: ".NAME.kordelan-".
std::string TemporaryPrefix(const std::string& name) { return "." + name + kTemporaryMark; }

// True iff `entry` is a temporary file name of `prefix`.
bool IsTemporaryOf(const std::string& entry, const std::string& prefix) {
  if (entry.size() != prefix.size() + kSuffixWidth ||
      entry.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  for (size_t i = prefix.size(); i < entry.size(); ++i) {
    const char c = entry[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
      return false;
    }
  }
  return true;
}

// A suffix that differs from run to run and from try to try.
std::string NewSuffix() {
  static std::atomic<uint64_t> count{0};
  uint64_t seed = static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^
                  static_cast<uint64_t>(std::time(nullptr)) ^ (++count * 0xBF58476D1CE4E5B9ull);
  std::string suffix;
  for (size_t i = 0; i < kSuffixWidth; ++i) {
    seed ^= seed >> 31;
    seed *= 0x94D049BB133111EBull;
    suffix += kSuffixLetters[seed % (sizeof kSuffixLetters - 1)];
  }
  return suffix;
}

// Removes what an earlier run left of this target's temporaries: regular
// files of its own pattern, in that directory only.
void RemoveStaleTemporaries(Host& host, const ReplacementFile& file) {
  std::vector<std::string> entries;
  if (host.ReadDirectory(file.directory_fd, &entries, nullptr) != 0) return;
  const std::string prefix = TemporaryPrefix(file.target_name);
  for (const std::string& entry : entries) {
    if (!IsTemporaryOf(entry, prefix)) continue;
    struct stat info;
    if (host.FStatAt(file.directory_fd, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode)) {
      continue;
    }
    RetryInterrupted([&] { return host.UnlinkAt(file.directory_fd, entry.c_str()); });
  }
}

// Follows `host_path` through its links to the final file: its directory,
// open on `file->directory_fd`, and its name. A failure to reach the
// directory is returned.
Failure FindFinalFile(Host& host, HostNames& names, const std::string& host_path,
                      ReplacementFile* file) {
  std::string path = host_path;
  for (int link = 0;; ++link) {
    std::string directory, name;
    SplitPath(path, &directory, &name);
    int fd = -1;
    if (Failure failure = names.OpenHostDirectory(directory.empty() ? "." : directory, &fd)) {
      return WithPath(failure, host_path);
    }
    std::string target;
    const bool is_link = link < kMostLinks && host.ReadLinkAt(fd, name.c_str(), &target) == 0;
    if (!is_link) {
      file->directory_fd = fd;
      file->directory_path = directory;
      file->target_name = name;
      return {};
    }
    host.Close(fd);
    path = !target.empty() && target[0] == '/' ? target : directory + target;
  }
}

// True iff `user` may make and rename entries in the directory open on `fd`,
// as its mode bits say.
bool MayChangeEntries(Host& host, int fd, const RenamingUser& user) {
  struct stat directory;
  if (host.FStat(fd, &directory) != 0) return false;
  constexpr mode_t kOwnerBits = S_IWUSR | S_IXUSR;
  constexpr mode_t kGroupBits = S_IWGRP | S_IXGRP;
  constexpr mode_t kOtherBits = S_IWOTH | S_IXOTH;
  if (directory.st_uid == user.uid) return (directory.st_mode & kOwnerBits) == kOwnerBits;
  if (directory.st_gid == user.gid) return (directory.st_mode & kGroupBits) == kGroupBits;
  return (directory.st_mode & kOtherBits) == kOtherBits;
}

}  // namespace

ReplacementStart BeginReplacement(Host& host, HostNames& names, const std::string& host_path,
                                  ReplacementFile* file, Failure* failure,
                                  const std::optional<RenamingUser>& renaming) {
  *file = ReplacementFile{};
  if ((*failure = FindFinalFile(host, names, host_path, file))) return ReplacementStart::Failed;
  if (renaming && !MayChangeEntries(host, file->directory_fd, *renaming)) {
    CloseReplacement(host, *file);
    return ReplacementStart::InPlace;
  }
  struct stat old;
  const bool exists =
      host.FStatAt(file->directory_fd, file->target_name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && !S_ISREG(old.st_mode)) {
    CloseReplacement(host, *file);
    return ReplacementStart::InPlace;  // a device, a FIFO: written as it is
  }
  RemoveStaleTemporaries(host, *file);
  const mode_t mode = exists ? (old.st_mode & 07777) : kNewFileMode;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string name = TemporaryPrefix(file->target_name) + NewSuffix();
    int fd = RetryInterrupted(
        [&] { return host.OpenAt(file->directory_fd, name.c_str(), kTemporaryFlags, mode); });
    if (fd == -EEXIST) continue;
    if (fd < 0) {
      CloseReplacement(host, *file);
      return ReplacementStart::InPlace;  // a directory that takes no new file
    }
    file->fd = fd;
    file->temporary_name = name;
    if (exists) {
      host.FChown(fd, old.st_uid, old.st_gid);  // only a privileged run may; the mode stays
      host.FChmod(fd, mode);
    }
    return ReplacementStart::Made;
  }
  CloseReplacement(host, *file);
  return ReplacementStart::InPlace;
}

Failure FinishReplacement(Host& host, ReplacementFile& file) {
  const std::string temporary = file.directory_path + file.temporary_name;
  int fd = RetryInterrupted([&] {
    return host.OpenAt(file.directory_fd, file.temporary_name.c_str(),
                       O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
  });
  if (fd < 0) return WithPath(HostFailure(-fd, HostStep::Open, "open"), temporary);
  int error = -RetryInterrupted([&] { return host.FDataSync(fd); });
  host.Close(fd);
  if (error != 0) return WithPath(HostFailure(error, HostStep::Transfer, "fdatasync"), temporary);
  error = -RetryInterrupted([&] {
    return host.RenameAt(file.directory_fd, file.temporary_name.c_str(), file.directory_fd,
                         file.target_name.c_str());
  });
  if (error != 0) return WithPath(HostFailure(error, HostStep::Transfer, "renameat"), temporary);
  file.temporary_name.clear();
  RetryInterrupted([&] { return host.FDataSync(file.directory_fd); });  // at best
  return {};
}

void AbandonReplacement(Host& host, ReplacementFile& file) {
  if (file.directory_fd < 0 || file.temporary_name.empty()) return;
  RetryInterrupted([&] { return host.UnlinkAt(file.directory_fd, file.temporary_name.c_str()); });
  file.temporary_name.clear();
}

void CloseReplacement(Host& host, ReplacementFile& file) {
  if (file.fd >= 0) host.Close(file.fd);
  file.fd = -1;
  if (file.directory_fd >= 0) host.Close(file.directory_fd);
  file.directory_fd = -1;
}

}  // namespace kordelan
