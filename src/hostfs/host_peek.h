// Looking at host files outside the channel table, reading only and never
// raising: what a look-ahead before the run's first write needs. Nothing is
// created, nothing is held open, and nothing is charged to the text store.
#ifndef HOSTFS_HOST_PEEK_H_
#define HOSTFS_HOST_PEEK_H_

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "hostfs/host.h"
#include "hostfs/host_names.h"

namespace kordelan {

// Which host file a name stands for.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the existing regular file that the board name `name`
// stands for; none when it cannot be had for any reason.
std::optional<FileIdentity> IdentifyFile(Host& host, HostNames& names, const std::string& name);

// As IdentifyFile for the host path `host_path`, taken as written.
std::optional<FileIdentity> IdentifyHostFile(Host& host, HostNames& names,
                                             const std::string& host_path);

// The identity of the existing regular file `name` and, when it is at most
// `limit` bytes long and can be read, its whole content; none when not even
// its identity can be had.
struct PeekedFile {
  FileIdentity identity;
  std::optional<std::string> bytes;
};
std::optional<PeekedFile> PeekFile(Host& host, HostNames& names, const std::string& name,
                                   int64_t limit);

}  // namespace kordelan

#endif  // HOSTFS_HOST_PEEK_H_
