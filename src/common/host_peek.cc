// Opening a board name read-only to learn which host file it is and, for a
// small file, what it holds. Every failure only means "not known".
#include "common/host_peek.h"

#include <sys/stat.h>

#include "common/host_transfer.h"

namespace kordelan {

namespace {

// Opens the existing file `name` for reading: its descriptor, or -1.
int OpenToPeek(HostNames& names, const std::string& name) {
  ExpandedPath path;
  if (names.ExpandPath(name, &path) != 0) return -1;
  OpenedFile opened;
  if (names.OpenFile(path, OpenPurpose::Read, &opened) != 0) return -1;
  return opened.fd;
}

std::optional<struct stat> StatOpened(Host& host, int fd) {
  struct stat info;
  if (RetryInterrupted([&] { return host.FStat(fd, &info); }) < 0) return std::nullopt;
  return info;
}

// The `length` bytes of the file open on `fd`; none when they cannot all be read.
std::optional<std::string> ReadWhole(Host& host, int fd, int64_t length) {
  std::string bytes(static_cast<size_t>(length), '\0');
  size_t have = 0;
  if (ReadAllAt(host, fd, bytes.data(), bytes.size(), 0, &have) != 0) return std::nullopt;
  if (have < bytes.size()) return std::nullopt;  // the file ended early
  return bytes;
}

}  // namespace

std::optional<FileIdentity> IdentifyFile(Host& host, HostNames& names, const std::string& name) {
  int fd = OpenToPeek(names, name);
  if (fd < 0) return std::nullopt;
  std::optional<struct stat> info = StatOpened(host, fd);
  host.Close(fd);  // only read: its close result tells nothing
  if (!info) return std::nullopt;
  return FileIdentity{info->st_dev, info->st_ino};
}

std::optional<PeekedFile> PeekFile(Host& host, HostNames& names, const std::string& name,
                                   int64_t limit) {
  int fd = OpenToPeek(names, name);
  if (fd < 0) return std::nullopt;
  std::optional<PeekedFile> peeked;
  if (std::optional<struct stat> info = StatOpened(host, fd)) {
    peeked = PeekedFile{{info->st_dev, info->st_ino}, std::nullopt};
    if (info->st_size <= limit) peeked->bytes = ReadWhole(host, fd, info->st_size);
  }
  host.Close(fd);  // only read: its close result tells nothing
  return peeked;
}

}  // namespace kordelan
