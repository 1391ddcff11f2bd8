// The regular files of one host directory, each with the host file it is:
// what a listing of a directory's files needs, read through the host seam
// and nothing cached, so that every call can be made to fail.
#ifndef HOSTFS_DIRECTORY_FILES_H_
#define HOSTFS_DIRECTORY_FILES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "hostfs/host.h"
#include "hostfs/host_peek.h"

namespace kordelan {

// One regular file of a directory: its entry's name as the host spells it,
// and the host file behind it (behind a symbolic link, what it names).
struct DirectoryFile {
  std::string name;
  FileIdentity identity;
  int64_t length = 0;  // its length in bytes when it was listed
};

// A directory as it was listed: which host directory it is, and its regular
// files in byte order of their names.
struct DirectoryFiles {
  FileIdentity identity;
  std::vector<DirectoryFile> files;
};

// Lists the directory open on `dir_fd` (any descriptor of it, a path
// descriptor too). An entry that is no regular file, or a link to none, is
// left out, and so is one that vanishes meanwhile. Returns 0, or the negated
// host error of the call that failed; `out` is then left incomplete.
int ListRegularFiles(Host& host, int dir_fd, DirectoryFiles* out);

// As ListRegularFiles, but an entry the directory itself says is a regular
// file is taken without a look at it, so its identity and length are left
// 0: for a listing whose files are opened later anyway. The others are
// looked at, so that links to regular files are there too.
int ListRegularFileNames(Host& host, int dir_fd, DirectoryFiles* out);

}  // namespace kordelan

#endif  // HOSTFS_DIRECTORY_FILES_H_
