// --actual-dates, end to end: each found file's record gets the file's
// modification date as MM/DD/YY in its actual date field, in the same write
// as the sizes; a record whose uploader fills the whole field and a file
// dated before 1980 keep theirs and are counted. The closing summary of the
// long face counts what the run did.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "expected_output.h"
#include "support/fault_host.h"

namespace kordelan::testing {
namespace {

// Noon UTC: the same day in every time zone from UTC-11 to UTC+11.
constexpr time_t kJan31st2026 = 1769860800;
constexpr time_t kFeb1st2026 = 1769947200;
constexpr time_t kDec31st2026 = 1798718400;
constexpr time_t kJan1st2027 = 1798804800;
constexpr time_t kDec31st1979 = 315489600;
constexpr time_t kJan1st1980 = 315576000;

// `record` with `date` and NULs after it in bytes 118 to 126.
FileRecord WithActualDate(FileRecord record, const std::string& date) {
  std::memset(&record[kActualDateOffset], 0, kActualDateWidth);
  std::memcpy(&record[kActualDateOffset], date.data(), date.size());
  return record;
}

// Writes the file `name` of the fixture, modified at `modified`.
void WriteFileAt(const BoardFixture& board, const std::string& name, time_t modified) {
  board.WriteFile(name, name);
  const struct timespec times[2] = {{modified, 0}, {modified, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, board.Path(name).c_str(), times, 0), 0) << name;
}

// An uploader text that fills the whole field, as a DOS-era record may.
const std::string kFullUploader(kUploaderWidth - 1, 'U');

struct DatedFile {
  const char* what;
  FileRecord record;  // as stored before the run
  time_t modified;    // its file's time; 0: no file
  std::string date;   // the actual date afterwards ("" as before)
};

std::vector<DatedFile> DatedFiles() {
  return {
      {"the last day of a month", Record("A       .ZIP", "01/01/93", "SYSOP #1"), kJan31st2026,
       "01/31/26"},
      {"the first day of a month", Record("B       .ZIP", "01/01/93", "SYSOP #1"), kFeb1st2026,
       "02/01/26"},
      {"the last day of a year, over an older date",
       WithActualDate(Record("C       .ZIP", "01/01/93", "SYSOP #1"), "07/04/99"), kDec31st2026,
       "12/31/26"},
      {"the first day of a year", Record("D       .ZIP", "01/01/93", "SYSOP #1"), kJan1st2027,
       "01/01/27"},
      {"the first day of 1980", Record("E       .ZIP"), kJan1st1980, "01/01/80"},
      {"a date already right", WithActualDate(Record("F       .ZIP", "", "SYSOP #1"), "01/31/26"),
       kJan31st2026, "01/31/26"},
      {"a file from before 1980 keeps the field",
       WithActualDate(Record("G       .ZIP", "", "SYSOP #1"), "03/15/93"), kDec31st1979, ""},
      {"an uploader that fills the field", Record("H       .ZIP", "", kFullUploader), kJan31st2026,
       ""},
      {"a file that is not there", Record("I       .ZIP", "", "SYSOP #1"), 0, ""},
  };
}

// Builds area A of the dated files, each file's length its name's.
void BuildDatedBoard(const BoardFixture& board, const std::vector<DatedFile>& files) {
  std::vector<FileRecord> records;
  for (const DatedFile& file : files) records.push_back(file.record);
  board.WriteBoard({{"Uploads", "A"}}, {{"A", records}});
  for (const DatedFile& file : files) {
    if (file.modified == 0) continue;
    std::string name = FileName(file.record);
    name = name.substr(0, 1) + ".zip";
    WriteFileAt(board, name, file.modified);
  }
}

TEST(ActualDates, EachFoundFileGetsItsModificationDayAsTheBoardWritesIt) {
  const std::vector<DatedFile> files = DatedFiles();
  BoardFixture board;
  BuildDatedBoard(board, files);
  RunResult run = board.RunInProcess({"--actual-dates", "/NOSORT"});
  // Eight files found, "x.zip" of 5 bytes each; the records stored 0.
  EXPECT_EQ(run.console,
            kStart +
                "Reading A.DIR... Updating sizes... Dates kept: 2 (uploader field full, or "
                "file before 1980). Done.\r\n" +
                ClosingSummary(1, 0, 9, 0, 8));
  EXPECT_EQ(run.exit_code, 0);
  const std::vector<FileRecord> after = RecordsOf(board.ReadFile("DATA/A.DIR"));
  ASSERT_EQ(after.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    FileRecord expected = files[i].record;
    if (!files[i].date.empty()) expected = WithActualDate(expected, files[i].date);
    if (files[i].modified != 0) SetFileSize(expected, 5);
    EXPECT_TRUE(after[i] == expected) << files[i].what;
  }
}

TEST(ActualDates, ADryRunCountsTheDatesAndARunWithoutTheOptionLeavesThem) {
  const std::vector<DatedFile> files = DatedFiles();
  struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string area_line;  // after "Reading A.DIR... Updating sizes... "
    bool dated;             // the file's dates are set
  } cases[] = {
      {"a dry run",
       {"--actual-dates", "--dry-run", "/NOSORT"},
       "Dates kept: 2 (uploader field full, or file before 1980). 0 records would move, 8 sizes "
       "would change, 5 dates would change.\r\n",
       false},
      {"a dry run without the option",
       {"--dry-run", "/NOSORT"},
       "0 records would move, 8 sizes would change.\r\n",
       false},
      {"without the option", {"--lock-wait=0", "/NOSORT"}, "Done.\r\n", false},
      {"the option in capitals",
       {"--ACTUAL-DATES", "/NOSORT"},
       "Dates kept: 2 (uploader field full, or file before 1980). Done.\r\n",
       true},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    BuildDatedBoard(board, files);
    const std::string before = board.ReadFile("DATA/A.DIR");
    RunResult run = board.RunInProcess(c.arguments);
    EXPECT_EQ(run.console, kStart + "Reading A.DIR... Updating sizes... " + c.area_line +
                               ClosingSummary(1, 0, 9, 0, 8))
        << c.name;
    const std::vector<FileRecord> old = RecordsOf(before);
    const std::vector<FileRecord> now = RecordsOf(board.ReadFile("DATA/A.DIR"));
    ASSERT_EQ(now.size(), old.size()) << c.name;
    for (size_t i = 0; i < now.size(); ++i) {
      const bool changed = std::memcmp(&now[i][kActualDateOffset], &old[i][kActualDateOffset],
                                       kActualDateWidth) != 0;
      const bool would_change =
          !files[i].date.empty() && WithActualDate(old[i], files[i].date) != old[i];
      EXPECT_EQ(changed, c.dated && would_change) << c.name << ", " << files[i].what;
    }
  }
}

TEST(ActualDates, NeedTheSizeUpdate) {
  BoardFixture board;
  BuildDatedBoard(board, DatedFiles());
  const Tree before = ReadTree(board);
  RunResult run = board.Run({"--actual-dates", "/NOSIZE"});
  EXPECT_EQ(run.console,
            "ERROR - Option '--actual-dates' cannot be given with /NOSIZE!\r\n"
            "Type 'kordelan --help' for a list of the options.\r\n");
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(ReadTree(board), before);
}

TEST(ActualDates, TakeTheTimeFromTheLookupsOwnOpens) {
  // The same run with and without the dates makes the same host calls of
  // each kind, one thread or several: no file is opened or looked at twice.
  const unsigned kinds[] = {static_cast<unsigned>(HostCall::Open),
                            static_cast<unsigned>(HostCall::FStat) |
                                static_cast<unsigned>(HostCall::FStatAt) |
                                static_cast<unsigned>(HostCall::LSeek)};
  for (const char* threads : {"--threads=1", "--threads=4"}) {
    for (unsigned kind : kinds) {
      BoardFixture plain;
      BoardFixture dated;
      BuildDatedBoard(plain, DatedFiles());
      BuildDatedBoard(dated, DatedFiles());
      CountedRun without = plain.RunCountingCalls({threads, "/NOSORT"}, kind);
      CountedRun with = dated.RunCountingCalls({threads, "--actual-dates", "/NOSORT"}, kind);
      EXPECT_EQ(with.calls, without.calls) << threads << ", calls " << kind;
      EXPECT_NE(with.run.console.find("Dates kept: 2 "), std::string::npos) << with.run.console;
    }
  }
}

TEST(ClosingSummary, CountsTheAreasAndTheChangesOfTheLongFaceOnly) {
  struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string summary;
  } cases[] = {
      // A: 3 records, all moved, zmodem.zip resized; b: 2, both moved,
      // chess.zip resized; GONE has no .DIR.
      {"a long option", {"--lock-wait=0"}, ClosingSummary(2, 1, 5, 5, 2)},
      {"sizes only", {"--lock-wait=0", "/NOSORT"}, ClosingSummary(2, 1, 5, 0, 2)},
      {"a dry run counts what would change", {"--dry-run"}, ClosingSummary(2, 1, 5, 5, 2)},
      {"the DOS face shows none", {"/R=OUT.TXT"}, ""},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    BuildUsualBoard(board);
    board.WriteFile("DATA/DIRS.DAT",
                    AreaListBytes({{"Uploads", "A"}, {"Gone", "GONE"}, {"Games", "b"}}));
    RunResult run = board.RunInProcess(c.arguments);
    const size_t last_area = run.console.rfind("Reading b.DIR... ");
    ASSERT_NE(last_area, std::string::npos) << c.name << "\n" << run.console;
    const size_t line_end = run.console.find("\r\n", last_area);
    ASSERT_NE(line_end, std::string::npos) << c.name;
    EXPECT_EQ(run.console.substr(line_end + 2), c.summary) << c.name;
  }
}

}  // namespace
}  // namespace kordelan::testing
