// A file written under a temporary name beside its target and put in the
// target's place in one rename once it is whole, so that a reader finds the
// old file or the new one, never a part. A target that is a link is followed
// to its final file, so that the link stays a link.
#ifndef HOSTFS_REPLACEMENT_FILE_H_
#define HOSTFS_REPLACEMENT_FILE_H_

#include <sys/types.h>

#include <optional>
#include <string>

#include "hostfs/conditions.h"
#include "hostfs/host.h"
#include "hostfs/host_names.h"

namespace kordelan {

struct ReplacementFile {
  int directory_fd = -1;       // the final file's directory, open for reading
  std::string directory_path;  // that directory as a host path, with its "/"
  std::string target_name;     // the final file's name in it
  std::string temporary_name;  // ".NAME.kordelan-XXXXXX" beside it
  int fd = -1;                 // the temporary file, open for writing
};

// The user who will rename the temporary file, when it is not the one who
// makes it.
struct RenamingUser {
  uid_t uid = 0;
  gid_t gid = 0;
};

enum class ReplacementStart {
  Made,     // the temporary file is made and open on `fd`
  InPlace,  // the target is written in place: it is no regular file, or
            // its directory takes no new file
  Failed,   // the target's directory cannot be reached: the failure says why
};

// Makes the temporary file for `host_path` (absolute, or relative to the
// working directory): made with O_EXCL, with the mode, owner and group of
// the file it replaces when that exists. Temporary files of this pattern
// that an earlier run left for the same target are removed first. A
// directory in which `renaming` could not make or rename an entry takes no
// new file.
ReplacementStart BeginReplacement(Host& host, HostNames& names, const std::string& host_path,
                                  ReplacementFile* file, Failure* failure,
                                  const std::optional<RenamingUser>& renaming = std::nullopt);

// Flushes the temporary file (already closed by the caller, who wrote it
// through another descriptor of it when `file.fd` is -1) and renames it over
// the target, then flushes the directory: no failure, or the failure, the
// temporary file then left under its name.
Failure FinishReplacement(Host& host, ReplacementFile& file);

// Removes the temporary file; the target stays as it was.
void AbandonReplacement(Host& host, ReplacementFile& file);

// Closes what the replacement holds open.
void CloseReplacement(Host& host, ReplacementFile& file);

}  // namespace kordelan

#endif  // HOSTFS_REPLACEMENT_FILE_H_
