// The descriptions a FILES.BBS gives its files: each file's line, with a size
// and a date before the text when the program's own FILES.BBS writer put
// them there, and its continuation lines as the extended text.
#ifndef BOARDDATA_FILES_BBS_H_
#define BOARDDATA_FILES_BBS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kordelan {

constexpr char kFilesBbsFile[] = "FILES.BBS";

struct FilesBbsEntry {
  std::string name;         // the file name as its line gives it
  std::string description;  // trimmed, at most kDescriptionLength bytes
  std::string extended;     // its continuation lines, each ended by LF, within kExtendedTextLimit
};

// A FILES.BBS read from its bytes. A line whose first byte may begin a DOS
// file name gives that file (the name up to the first blank) and its
// description (the rest; a leading size and MM/DD/YY date are not part of
// it). A line that starts with a blank or "|" continues the file above it.
// Empty lines and comments (";", or any other byte that cannot begin a
// file name) end a file's lines and are skipped; Ctrl-Z ends the text. A
// file listed twice keeps its first entry.
class FilesBbs {
 public:
  explicit FilesBbs(std::string_view bytes);

  // The entry of the file `name`, matched without regard to ASCII case, or
  // null. Valid as long as the FilesBbs.
  const FilesBbsEntry* Find(std::string_view name) const;
  const std::vector<FilesBbsEntry>& entries() const { return entries_; }

 private:
  std::vector<FilesBbsEntry> entries_;
  std::unordered_map<std::string, size_t> by_name_;  // the name in capitals to its entry
};

}  // namespace kordelan

#endif  // BOARDDATA_FILES_BBS_H_
