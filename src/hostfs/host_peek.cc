// Opening a board name read-only to learn which host file it is and, for a
// small file, what it holds. Every failure only means "not known".
#include "hostfs/host_peek.h"

#include "hostfs/host_transfer.h"

namespace kordelan {

namespace {

// Opens the existing file `name` for reading: true and `opened` filled.
bool OpenToPeek(HostNames& names, const std::string& name, OpenedFile* opened) {
  ExpandedPath path;
  if (names.ExpandPath(name, &path)) return false;
  return !names.OpenFile(path, OpenPurpose::Read, opened);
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
  OpenedFile opened;
  if (!OpenToPeek(names, name, &opened)) return std::nullopt;
  host.Close(opened.fd);  // only read: its close result tells nothing
  return FileIdentity{opened.device, opened.inode};
}

std::optional<FileIdentity> IdentifyHostFile(Host& host, HostNames& names,
                                             const std::string& host_path) {
  OpenedFile opened;
  if (names.OpenHostFile(host_path, OpenPurpose::Read, &opened)) return std::nullopt;
  host.Close(opened.fd);  // only read: its close result tells nothing
  return FileIdentity{opened.device, opened.inode};
}

std::optional<PeekedFile> PeekFile(Host& host, HostNames& names, const std::string& name,
                                   int64_t limit) {
  OpenedFile opened;
  if (!OpenToPeek(names, name, &opened)) return std::nullopt;
  PeekedFile peeked{{opened.device, opened.inode}, std::nullopt};
  if (opened.length <= limit) peeked.bytes = ReadWhole(host, opened.fd, opened.length);
  host.Close(opened.fd);  // only read: its close result tells nothing
  return peeked;
}

}  // namespace kordelan
