// Tiny boards built in a temporary directory from descriptions in code, and
// runs of the program in them: as a separate process (the built binary) or
// in this process (with a host whose calls can be made to fail). Also what
// the tests compare after a run: snapshots of the tree, records as sets.
#ifndef TESTS_BOARD_FIXTURE_H_
#define TESTS_BOARD_FIXTURE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "boarddata/board_records.h"
#include "boarddata/journal_entry.h"
#include "hostfs/host.h"
#include "support/record_builder.h"

namespace kordelan::testing {

// The path of the built program, from the test binary's first argument.
const std::string& ProgramPath();

// A fixture's area and file descriptions are those of the record builder.
using Area = AreaFields;
using FileEntry = FileFields;

// The 144 bytes of a file record: each text followed by a NUL and then by
// `fill` bytes up to its field's end; the opaque bytes set to `fill` too.
FileRecord MakeRecord(const FileEntry& entry, unsigned char fill = 0);
// The 141 bytes of an area record.
AreaRecord MakeAreaRecord(const Area& area, unsigned char fill = 0);

// A file record with the fields a listing shows; the others empty or 0.
FileRecord Record(const std::string& name, const std::string& date = "",
                  const std::string& uploader = "", int16_t downloads = 0, int32_t size = 0);

// The fill of the bytes no text covers in a run of records: record i (from
// 1) gets base + i * step, so that neighbours differ in those bytes too.
struct RecordFill {
  unsigned char base;
  unsigned char step;
};
std::vector<FileRecord> Records(const std::vector<FileEntry>& entries, RecordFill fill);

// A header record that tells records apart from it.
std::string DatabaseHeaderBytes();
// The bytes of a .DIR file: `header` then the records.
std::string DatabaseBytes(const std::vector<FileRecord>& records,
                          const std::string& header = DatabaseHeaderBytes());
std::string AreaListBytes(const std::vector<Area>& areas);
// A CHAIN.TXT of `lines` CR LF lines whose line 18 is `data_directory`.
std::string ChainBytes(const std::string& data_directory, int lines = 18);

// The records after the header of the .DIR bytes `file`, in no order, a
// last record cut short included: what a rewrite must keep, each once.
std::multiset<std::string> RecordSet(const std::string& file);
// RecordSet with the file_size field of each whole record zeroed: what a
// run that may refresh sizes must keep.
std::multiset<std::string> RecordSetWithoutSizes(const std::string& file);

// Why the .DIR bytes `now` are neither `old_file` nor `new_file` whole (an
// area's records reach its file in one write); "" when they are one of them.
std::string OldOrNewOrWhy(const std::string& now, const std::string& old_file,
                          const std::string& new_file);

// The bytes of the real board file `name` in tests/fixtures.
std::string RealBoardFile(const std::string& name);

// Variables of a run, by name.
using Environment = std::map<std::string, std::string>;

struct RunResult {
  std::string console;  // every byte written to standard output
  int exit_code = -1;
};

// An in-process run and how many host calls of the counted kinds it made.
struct CountedRun {
  RunResult run;
  uint64_t calls = 0;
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
                const Environment& environment = {}) const;
  // Runs `wrapper` (a program and its first words, e.g. strace and its
  // options) with the built program and `arguments` after it.
  RunResult RunWrapped(const std::vector<std::string>& wrapper,
                       const std::vector<std::string>& arguments,
                       const Environment& environment = {}) const;
  // Runs `command` (a program and its first words) with `arguments` after
  // it, here, with only `environment` set.
  RunResult RunCommand(const std::vector<std::string>& command,
                       const std::vector<std::string>& arguments,
                       const Environment& environment = {}) const;
  // Runs the program in this process on `host` (the real host when null),
  // its clock at kFixtureTime.
  RunResult RunInProcess(const std::vector<std::string>& arguments, Host* host = nullptr,
                         const Environment& environment = {}) const;
  // Runs the program in this process on a host that fails no call and
  // counts those of the kinds in `kinds` (HostCall bits).
  CountedRun RunCountingCalls(const std::vector<std::string>& arguments, unsigned kinds) const;

 private:
  std::string root_;
};

// The clock of the runs in this process: 2027-01-02 12:00 UTC, the same
// day in every time zone of the Americas, Europe, Africa and most of Asia.
constexpr time_t kFixtureTime = 1798891200;

// Two boards that several end-to-end tests run on.
// The records of area A of the usual two-area board, out of name order.
std::vector<FileRecord> UsualAreaARecords();
// Areas A and b (DATA/A.DIR and DATA/b.DIR), which sorting and sizing both
// change, with some of their files in the working directory.
void BuildUsualBoard(const BoardFixture& board);
// A WWIV 5 board: its data directory and files in small letters, and one
// area whose files lie in its own directory (dloads/sysop/).
void BuildWwiv5Board(const BoardFixture& board);

// The journal entry a run writes before it rewrites the records of the
// fixture's DATA/A.DIR (a usual board's, with the usual header) from `old`
// to `now`.
JournalEntry AreaAJournalEntry(const BoardFixture& board, const std::vector<FileRecord>& old,
                               const std::vector<FileRecord>& now);

// The bytes of the file at `path` read as the board reads it: under its
// exclusive lock, waited for; "" when it cannot be opened.
std::string ReadAsTheBoardDoes(const std::string& path);

// The whole records of the .DIR bytes `file` after its header.
std::vector<FileRecord> RecordsOf(const std::string& file);

// A save as the board makes one: the file at `path` opened and locked, read
// whole, changed by `change`, written whole from offset 0, let go and
// closed, and only then cut to its new length by path.
void SaveAsTheBoardDoes(const std::string& path,
                        const std::function<void(std::vector<FileRecord>&)>& change);

// A journal's file as the program writes it: its file header (magic and
// version), then `entries`, back to back.
std::string JournalFileBytes(const std::string& entries);

// Every entry under a fixture's root, by relative path: a file's bytes, or
// kDirectory for a directory.
using Tree = std::map<std::string, std::string>;
inline constexpr char kDirectory[] = "<directory>";

// The fixture's tree as it is now.
Tree ReadTree(const BoardFixture& board);
// Creates every entry of `tree` under the fixture's root.
void Populate(const BoardFixture& board, const Tree& tree);

// `text` with every "$ROOT" replaced by the fixture's root.
std::string Rooted(std::string text, const BoardFixture& board);
// `values` (an Environment or a Tree) with every value Rooted, so that a
// drive variable or a file can name a directory in the fixture.
std::map<std::string, std::string> Rooted(const std::map<std::string, std::string>& values,
                                          const BoardFixture& board);

}  // namespace kordelan::testing

#endif  // TESTS_BOARD_FIXTURE_H_
