// Tiny boards built in a temporary directory from descriptions in code, and
// runs of the program in them: as a separate process (the built binary) or
// in this process (with a host whose calls can be made to fail).
#ifndef TESTS_BOARD_FIXTURE_H_
#define TESTS_BOARD_FIXTURE_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "boarddata/board_records.h"
#include "common/host.h"

namespace kordelan::testing {

// The path of the built program, from the test binary's first argument.
const std::string& ProgramPath();

struct Area {
  std::string title;
  std::string dir_name;
};

struct FileEntry {
  std::string name;         // as stored, e.g. "EXAMPLE .ZIP"
  std::string description;
  std::string date;         // e.g. "03/15/93"
  std::string uploader;
  int16_t downloads = 0;
  int32_t upload_time = 0;
  int32_t size = 0;
};

// The 144 bytes of a file record: each text followed by a NUL and then by
// `fill` bytes up to its field's end; the opaque bytes set to `fill` too.
FileRecord MakeRecord(const FileEntry& entry, unsigned char fill = 0);
// The 141 bytes of an area record.
AreaRecord MakeAreaRecord(const Area& area, unsigned char fill = 0);

// A header record that tells records apart from it.
std::string DatabaseHeaderBytes();
// The bytes of a .DIR file: `header` then the records.
std::string DatabaseBytes(const std::vector<FileRecord>& records,
                          const std::string& header = DatabaseHeaderBytes());
std::string AreaListBytes(const std::vector<Area>& areas);
// A CHAIN.TXT of `lines` CR LF lines whose line 18 is `data_directory`.
std::string ChainBytes(const std::string& data_directory, int lines = 18);

struct RunResult {
  std::string console;  // every byte written to standard output
  int exit_code = -1;
};

class BoardFixture {
 public:
  BoardFixture();
  ~BoardFixture();
  BoardFixture(const BoardFixture&) = delete;
  BoardFixture& operator=(const BoardFixture&) = delete;

  const std::string& root() const { return root_; }
  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

  void WriteFile(const std::string& relative, const std::string& bytes) const;
  std::string ReadFile(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  void MakeDirectory(const std::string& relative) const;

  // A usual board: CHAIN.TXT naming "DATA\" (in the host directory "DATA"),
  // DIRS.DAT with `areas`, and one .DIR per entry of `databases` (area name
  // -> records), stored as DATA/<name>.DIR.
  void WriteBoard(const std::vector<Area>& areas,
                  const std::map<std::string, std::vector<FileRecord>>& databases) const;

  // Runs the built program here with only `environment` set.
  RunResult Run(const std::vector<std::string>& arguments,
                const std::map<std::string, std::string>& environment = {}) const;
  // Runs `wrapper` (a program and its first words, e.g. strace and its
  // options) with the built program and `arguments` after it.
  RunResult RunWrapped(const std::vector<std::string>& wrapper,
                       const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& environment = {}) const;
  // Runs the program in this process on `host` (the real host when null).
  RunResult RunInProcess(const std::vector<std::string>& arguments, Host* host = nullptr,
                         const std::map<std::string, std::string>& environment = {}) const;

 private:
  std::string root_;
};

}  // namespace kordelan::testing

#endif  // TESTS_BOARD_FIXTURE_H_
