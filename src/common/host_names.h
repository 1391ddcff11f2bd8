// DOS names on the host: expanding a board name the DOS way (drive, current
// directory, 8.3 components, capitals) and finding or creating the host file
// it stands for, without regard to case, through a per-run directory cache.
#ifndef COMMON_HOST_NAMES_H_
#define COMMON_HOST_NAMES_H_

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/host.h"

namespace kordelan {

// One component of an expanded name. `spelling` is its 8.3 form in capitals
// ("README.TEX", "A."); `full` is the component as written, in capitals, when
// the DOS rules shortened it ("README.TEXT", "ABCDEFGHIJ"), else empty.
struct NameComponent {
  std::string spelling;
  std::string full;
};

struct ExpandedPath {
  char drive = 'C';           // 'A' to 'Z'; any other byte before ":" is a drive that never exists
  bool relative = true;       // starts at the drive's current directory
  int up_levels = 0;          // ".." steps above that directory (relative names only)
  std::vector<NameComponent> directories;
  std::optional<NameComponent> file;  // none: the name ends as a directory
  std::string text;           // "C:\DATA\A.DIR", as if the current directory were the root
};

// How a file is to be opened.
enum class OpenPurpose {
  Read,             // an existing file, for reading
  Write,            // for writing; created in capitals when missing, never truncated here
  ReadWrite,        // read-write, else write-only, else read-only; created when missing
  ReadWriteExisting // as ReadWrite, but a missing file gives 53 and nothing is created
};

struct OpenedFile {
  int fd = -1;
  bool writable = true;   // false when only a read-only open succeeded
  int write_refusal = 0;  // then the condition a write gives (75, or 70 for EROFS)
  int64_t length = 0;     // from the fstat after the open
};

class HostNames {
 public:
  // `working_directory_fd` is the current directory of drive C: (never
  // closed here; AT_FDCWD for the process's own), or the negated host error
  // that opening it gave, which every relative name on C: then opens into;
  // `working_directory_depth` is how many levels it lies below C:'s root.
  // `variable` reads the environment (KORDELAN_DRIVE_X).
  HostNames(Host* host, int working_directory_fd, int working_directory_depth,
            std::function<std::optional<std::string>(const std::string&)> variable);
  ~HostNames();
  HostNames(const HostNames&) = delete;
  HostNames& operator=(const HostNames&) = delete;

  // Expands `name`: 0, or the condition that refuses it (52 empty, 64 a name
  // the DOS rules refuse or longer than 129 bytes, 68 a relative name on a
  // drive that does not exist).
  int ExpandPath(const std::string& name, ExpandedPath* out) const;

  // Opens the host file of `path` for `purpose`: 0 and `out` filled, or the
  // condition that the host's answer maps to (no descriptor left open).
  int OpenFile(const ExpandedPath& path, OpenPurpose purpose, OpenedFile* out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kordelan

#endif  // COMMON_HOST_NAMES_H_
