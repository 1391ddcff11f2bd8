// DOS names as the board writes them: a drive, the current directory, 8.3
// components in capitals, the bytes the DOS rules refuse and wildcards. Pure
// text work; what it must know of the drives it asks through DriveFacts.
#ifndef HOSTFS_DOS_NAMES_H_
#define HOSTFS_DOS_NAMES_H_

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kordelan {

constexpr char kCurrentDrive = 'C';  // the drive of a name that names none

// One component of an expanded name. `spelling` is its 8.3 form in capitals
// ("README.TEX", "A."); `full` is the component as written, in capitals, when
// the DOS rules shortened it ("README.TEXT", "ABCDEFGHIJ"), else empty.
struct NameComponent {
  std::string spelling;
  std::string full;
};

struct ExpandedPath {
  char drive = kCurrentDrive;  // 'A' to 'Z'; any other byte before ":" is a drive that never exists
  bool relative = true;        // starts at the drive's current directory
  int up_levels = 0;           // ".." steps above that directory (relative names only)
  std::vector<NameComponent> directories;
  std::optional<NameComponent> file;  // none: the name ends as a directory
  std::string text;                   // "C:\DATA\A.DIR", as if the current directory were the root
};

// What expanding a name needs to know of the drives.
class DriveFacts {
 public:
  virtual ~DriveFacts() = default;
  // True iff `drive` (any byte; only 'A' to 'Z' can be one) exists. Asked
  // for each relative name on a drive other than C:.
  virtual bool DriveExists(char drive) = 0;
  // How many levels C:'s current directory lies below C:'s root: how far a
  // relative name on C: may climb. Asked only by a name that climbs above
  // that directory.
  virtual int CurrentDirectoryDepth() = 0;
};

// Expands `name` the DOS way: 0 and `out` filled, or the condition that
// refuses it (kBadFileNameOrNumber empty, kBadFileName a name the DOS rules
// refuse or one whose text is longer than 129 bytes, kDeviceUnavailable a
// relative name on a drive that does not exist).
int ExpandDosName(const std::string& name, DriveFacts& drives, ExpandedPath* out);

// True iff `c` may stand in a component of a DOS name: no control byte,
// none of "+,:;<=>[]|, no separator and no wildcard. Bytes 0x80 and above,
// the blank and "." may (where they stand is the component's own rule).
bool IsDosNameByte(char c);

// `text` with a-z in capitals; every other byte, 0x80 and above included,
// stays as it is. DosCapital does the same for one byte.
std::string DosCapitals(std::string_view text);
// The same into `out`, whose room is kept.
void AssignDosCapitals(std::string_view text, std::string* out);
inline char DosCapital(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The host names a component may stand for, in the order they are tried: its
// full spelling when it was shortened, then its 8.3 spelling. A trailing dot
// of an empty extension is no part of a host name ("A." is the host's "A").
// Views of the component's own texts, which must outlive the list: a lookup
// makes one per name, and copies nothing.
class HostSpellingList {
 public:
  void Add(std::string_view name) { names_[count_++] = name; }
  const std::string_view* begin() const { return names_.data(); }
  const std::string_view* end() const { return names_.data() + count_; }

 private:
  std::array<std::string_view, 2> names_;
  size_t count_ = 0;
};
HostSpellingList HostSpellings(const NameComponent& component);

// The host name a missing file is created under: its 8.3 spelling.
std::string CreatedHostName(const NameComponent& component);

}  // namespace kordelan

#endif  // HOSTFS_DOS_NAMES_H_
