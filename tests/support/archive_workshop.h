// A temporary directory where tests write files and have the real archivers
// (zip, 7z, tar, arj) pack them, as a board's uploads are packed.
#ifndef TESTS_SUPPORT_ARCHIVE_WORKSHOP_H_
#define TESTS_SUPPORT_ARCHIVE_WORKSHOP_H_

#include <filesystem>
#include <string>

namespace kordelan {

// True iff the program `tool` is on the PATH.
bool ToolInstalled(const std::string& tool);

class ArchiveWorkshop {
 public:
  ArchiveWorkshop();  // a fresh directory under the temporary directory
  ~ArchiveWorkshop();
  ArchiveWorkshop(const ArchiveWorkshop&) = delete;
  ArchiveWorkshop& operator=(const ArchiveWorkshop&) = delete;

  // Writes `bytes` to `name` below the directory, making its directories.
  void Write(const std::string& name, const std::string& bytes) const;
  // Runs `command` with the shell in the directory, its output discarded:
  // true iff it exits with 0.
  bool Run(const std::string& command) const;
  std::string Read(const std::string& name) const;
  std::filesystem::path Path(const std::string& name) const { return root_ / name; }

 private:
  std::filesystem::path root_;
};

}  // namespace kordelan

#endif  // TESTS_SUPPORT_ARCHIVE_WORKSHOP_H_
