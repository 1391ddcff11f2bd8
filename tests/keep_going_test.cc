// --keep-going, end to end: a failure of one area leaves that area's .DIR as
// it was, writes no report block for it and gives back what it held; the
// run goes on, ends with a summary line and an exit status that says how it
// went. A failure of what the whole run shares still ends the run.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "expected_output.h"
#include "support/fault_host.h"
#include "support/read_only_host.h"

namespace kordelan::testing {
namespace {

// The table in EachFailureOfAnAreaSkipsOnlyThatArea tells its sorting cases by this list's length
// of two; a word added here changes what they expect.
const std::vector<std::string> kKeepGoing = {"--keep-going", "/R=OUT.TXT"};

std::vector<FileRecord> Unsorted() {
  return {Record("ZMODEM  .ZIP", "", "SYSOP", 1, 10), Record("ARJ     .EXE", "", "SYSOP", 2, 20)};
}
// Holds for these two records because they are in descending order; the sizes are still the stored
// 10 and 20, not those a lookup finds.
std::vector<FileRecord> Sorted() {
  std::vector<FileRecord> records = Unsorted();
  return {records.rbegin(), records.rend()};
}

// Lines of the listing of Sorted(): ZMODEM.ZIP is found with 31 bytes.
const std::vector<std::string> kSortedLines = {
    "ARJ     .EXE       20              2 SYSOP",
    "ZMODEM  .ZIP       31              1 SYSOP",
};

const std::string kDoneLine = "Sorting... Updating sizes... Writing report... Done.\r\n";

// A board of areas A, X and Z whose A and Z are good; X is the area under
// test, given by the bytes of its .DIR.
void BuildBoard(const BoardFixture& board, const std::string& x_database) {
  // X is in the area list but gets no database here; its bytes are written raw afterwards, so that
  // they can be empty or malformed. The file on disk has a lower-case name and is still found for
  // ZMODEM.ZIP, while ARJ.EXE has no file and keeps its stored 20.
  board.WriteBoard({{"First", "A"}, {"Middle", "X"}, {"Last", "Z"}},
                   {{"A", Unsorted()}, {"Z", Unsorted()}});
  board.WriteFile("DATA/X.DIR", x_database);
  board.WriteFile("zmodem.zip", std::string(31, 'z'));
}

// The console of a run in which A and Z succeed and X prints `x_line`. The tests pass 2 areas done
// and 1 skipped, which gives 2 missing files: ARJ.EXE once in A and once in Z.
std::string Expected(const std::string& x_line, int done, int skipped) {
  return kStart + "Reading A.DIR... " + kDoneLine + x_line + "Reading Z.DIR... " + kDoneLine +
         "Areas done: " + std::to_string(done) + ", skipped: " + std::to_string(skipped) +
         ". Records whose file was missing: " + std::to_string(2 * (done - 1)) + ".\r\n" +
         ClosingSummary(done, skipped, 2 * done, 2 * done, done);
}

// A record whose stored name fills its 13 bytes: no NUL ends it.
FileRecord NameWithoutEnd() {
  FileRecord record = Record("NONAME  .ZIP");
  // The name field is filled to its last byte, so whatever reads it as text finds no end; the
  // cases below expect error 5 for that.
  for (size_t i = kFileNameOffset; i < kFileNameOffset + kFileNameWidth; ++i) record[i] = 'N';
  return record;
}

TEST(KeepGoing, AnEmptyAndAReadOnlyDatabaseInTheMiddleAreSkipped) {
  BoardFixture board;
  board.WriteBoard({{"First", "A"}, {"Empty", "E"}, {"Locked", "R"}, {"Last", "Z"}},
                   {{"A", Unsorted()}, {"R", Unsorted()}, {"Z", Unsorted()}});
  board.WriteFile("DATA/E.DIR", "");
  board.WriteFile("zmodem.zip", std::string(31, 'z'));
  ReadOnlyFilesHost host({"R.DIR"});
  RunResult run = board.RunInProcess(kKeepGoing, &host);
  // E fails before its "Reading" text is printed, so its line starts with the error. R is read and
  // sorted in memory and fails only when it is to be written, so its error follows "Sorting...".
  EXPECT_EQ(run.console,
            kStart + "Reading A.DIR... " + kDoneLine +
                "ERROR #9 (Subscript out of range), DATA\\E.DIR unchanged: area skipped.\r\n"
                "Reading R.DIR... Sorting... "
                "ERROR #75 (Path/File access error), DATA\\R.DIR unchanged: area skipped.\r\n"
                "Reading Z.DIR... " +
                kDoneLine + "Areas done: 2, skipped: 2. Records whose file was missing: 2.\r\n" +
                ClosingSummary(2, 2, 4, 4, 2));
  EXPECT_EQ(run.exit_code, 1);
  std::vector<FileRecord> updated = Sorted();
  // Only ZMODEM.ZIP, second after the sort, has a file on the board and takes its 31 bytes.
  // ARJ.EXE is the one missing file in each good area.
  SetFileSize(updated[1], 31);
  std::string sorted = DatabaseBytes(updated);
  EXPECT_TRUE(board.ReadFile("DATA/A.DIR") == sorted);
  EXPECT_TRUE(board.ReadFile("DATA/Z.DIR") == sorted);
  EXPECT_TRUE(board.ReadFile("DATA/E.DIR").empty());
  EXPECT_TRUE(board.ReadFile("DATA/R.DIR") == DatabaseBytes(Unsorted()));
  EXPECT_EQ(board.ReadFile("OUT.TXT"),
            ReportBlock("First", kSortedLines) + ReportBlock("Last", kSortedLines));
  EXPECT_FALSE(board.Exists("DATA/KORDELAN.JNL"));

  // Without the option the board stops where it always has, with status 0.
  RunResult plain = board.RunInProcess({"/R=OUT.TXT"}, &host);
  // The second run uses the same board and host. It gets through A once more, stops at the empty E
  // and so never comes to R or Z; with DOS-style words alone even that ends with status 0.
  EXPECT_EQ(plain.console, kStart + "Reading A.DIR... " + kDoneLine + Unrecoverable(9));
  EXPECT_EQ(plain.exit_code, 0);
}

TEST(KeepGoing, EachFailureOfAnAreaSkipsOnlyThatArea) {
  const std::string kSkipped = " unchanged: area skipped.\r\n";
  std::vector<FileRecord> too_many(911, Record("MANY    .ZIP"));
  // How far `x_line` gets shows which step finds the fault: an empty or overfull database before
  // the reading is announced, an unterminated name in the sort or, without a sort, in the lookups,
  // and a directory in the lookups only.
  struct {
    const char* name;
    std::string database;
    std::vector<std::string> arguments;
    std::string x_line;
  } cases[] = {
      {"an empty .DIR", "", kKeepGoing,
       "ERROR #9 (Subscript out of range), DATA\\X.DIR" + kSkipped},
      {"more records than an area holds", DatabaseBytes(too_many), kKeepGoing,
       "ERROR #9 (Subscript out of range), DATA\\X.DIR" + kSkipped},
      {"a stored name without its end", DatabaseBytes({Record("A       .ZIP"), NameWithoutEnd()}),
       kKeepGoing,
       "Reading X.DIR... Sorting... ERROR #5 (Illegal function call), DATA\\X.DIR" + kSkipped},
      {"a name without its end, met by the lookups",
       DatabaseBytes({Record("A       .ZIP"), NameWithoutEnd()}),
       {"--keep-going", "/NOSORT", "/R=OUT.TXT"},
       "Reading X.DIR... Updating sizes... ERROR #5 (Illegal function call), DATA\\X.DIR" +
           kSkipped},
      {"a lookup name that is a directory", DatabaseBytes({Record("SUBDIR  .ZIP"), Record("B")}),
       kKeepGoing,
       "Reading X.DIR... Sorting... Updating sizes... ERROR #75 (Path/File access error) at "
       "SUBDIR.ZIP, DATA\\X.DIR" +
           kSkipped},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    BuildBoard(board, c.database);
    // The directory is there in every case, but only the last one has a record of that name, so
    // the other boards are not affected by it.
    board.MakeDirectory("SUBDIR.ZIP");
    // Two words are kKeepGoing itself; the one case with three adds /NOSORT. Its good areas then
    // print no "Sorting..." either, and the fourth number of the closing summary drops from 4 to
    // 0.
    bool sorts = c.arguments.size() == 2;
    RunResult run = board.RunInProcess(c.arguments);
    std::string expected = Expected(c.x_line, 2, 1);
    if (!sorts) {
      expected = kStart + "Reading A.DIR... Updating sizes... Writing report... Done.\r\n" +
                 c.x_line + "Reading Z.DIR... Updating sizes... Writing report... Done.\r\n" +
                 "Areas done: 2, skipped: 1. Records whose file was missing: 2.\r\n" +
                 ClosingSummary(2, 1, 4, 0, 2);
    }
    EXPECT_EQ(run.console, expected) << c.name;
    EXPECT_EQ(run.exit_code, 1) << c.name;
    // The bytes must be exactly those planted, malformed records included: a skipped area is not
    // repaired or partly written.
    EXPECT_TRUE(board.ReadFile("DATA/X.DIR") == c.database) << c.name;
    std::string listing = board.ReadFile("OUT.TXT");
    // The report is searched by area title: "Middle" heads X and must be absent, while "Last"
    // heads Z and shows that the listing went on after the skipped area.
    EXPECT_EQ(listing.find("Middle"), std::string::npos) << c.name << ": a block for X";
    EXPECT_NE(listing.find("Last"), std::string::npos) << c.name;
  }
}

TEST(KeepGoing, AFailedWriteThatIsPutBackSkipsTheArea) {
  BoardFixture board;
  // X has the same records as A, so its journal entry is as long as the retired one and no end
  // mark is written between them. With fewer records that extra write would come in, and the sixth
  // write would no longer be X's region.
  BuildBoard(board, DatabaseBytes(Unsorted()));
  FaultHost host;
  // The journal's file header, A's entry, region and the entry's
  // retirement, then X's entry; X's region write fails, its undo goes
  // through.
  host.Arm(static_cast<unsigned>(HostCall::PWrite), 6, EIO);
  RunResult run = board.RunInProcess(kKeepGoing, &host);
  EXPECT_EQ(run.console,
            Expected("Reading X.DIR... Sorting... ERROR #57 (Device I/O error), DATA\\X.DIR "
                     "unchanged: area skipped.\r\n",
                     2, 1));
  EXPECT_TRUE(board.ReadFile("DATA/X.DIR") == DatabaseBytes(Unsorted()));
  // Once the old records are back in X.DIR its entry has no more use, so the finished run leaves
  // no journal, although an area failed.
  EXPECT_FALSE(board.Exists("DATA/KORDELAN.JNL"));
}

TEST(KeepGoing, AFailureOfWhatTheRunSharesStillEndsTheRun) {
  struct {
    const char* name;
    HostCall call;
    uint64_t at;
    int error;
    std::string console;
  } cases[] = {
      // The journal's entry for X cannot be flushed: A's entry, the new
      // journal's directory entry and A's .DIR were flushed first.
      {"the journal", HostCall::FDataSync, 4, EIO,
       "Reading X.DIR... Sorting... " +
           UnrecoverableOn(57, "DATA\\KORDELAN.JNL", "fdatasync: Input/output error")},
      // The report's first write-out fails.
      {"the report", HostCall::Write, 1, ENOSPC,
       "Reading X.DIR... Sorting... Updating sizes... Writing report... " +
           UnrecoverableOn(61, "C:\\OUT.TXT", "write: No space left on device")},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    BuildBoard(board, DatabaseBytes(Unsorted()));
    FaultHost host;
    // Only the one call with this number fails. The count includes the calls made for area A, so a
    // change in how often a good area writes or flushes moves the failure to another place.
    host.Arm(static_cast<unsigned>(c.call), c.at, c.error);
    RunResult run = board.RunInProcess(kKeepGoing, &host);
    // No "Areas done" line follows the error: the run ends in the middle of X and does not go on
    // to Z, despite --keep-going.
    EXPECT_EQ(run.console, kStart + "Reading A.DIR... " + kDoneLine + c.console) << c.name;
    EXPECT_EQ(run.exit_code, 1) << c.name;
    // The two cases leave X.DIR in different states, untouched when the journal fails and already
    // rewritten when the report does, so the check is only that the file was not emptied.
    EXPECT_FALSE(board.ReadFile("DATA/X.DIR").empty()) << c.name;
  }
}

// The same failure ends a run of either face; only the long face's line
// names the file and the host's cause.
TEST(KeepGoing, OnlyTheLongFaceNamesTheFileOfAnUnrecoverableError) {
  // The failing write is the report's first, yet it shows up in X, after A's block was announced
  // as done: the text of A's block had not been written out by then.
  const std::string reporting = "Reading A.DIR... " + kDoneLine +
                                "Reading X.DIR... Sorting... Updating sizes... Writing report... ";
  // A long option anywhere on the command line brings the detailed error line. The file is named
  // as the run knows it, as C:\OUT.TXT for /R= and out.txt for --report, and only --report adds
  // the line about the report not being replaced.
  struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string ending;
  } cases[] = {
      {"the DOS face", {"/R=OUT.TXT"}, Unrecoverable(61)},
      {"the long face",
       {"--report=out.txt"},
       UnrecoverableOn(61, "out.txt", "write: No space left on device") +
           "Report not replaced: the run did not finish.\r\n"},
      {"a long option beside /R=",
       {"--lock-wait=0", "/R=OUT.TXT"},
       UnrecoverableOn(61, "C:\\OUT.TXT", "write: No space left on device")},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    BuildBoard(board, DatabaseBytes(Unsorted()));
    FaultHost host;
    host.Arm(static_cast<unsigned>(HostCall::Write), 1, ENOSPC);
    RunResult run = board.RunInProcess(c.arguments, &host);
    EXPECT_EQ(run.console, kStart + reporting + c.ending) << c.name;
  }
}

TEST(KeepGoing, TheFailedAreaGivesBackItsShareOfTheTextStore) {
  // Sorting either area by description takes more than half the text store;
  // the first fails at its last key, whose description has no end.
  std::vector<FileRecord> records;
  // Each area brings 900 descriptions of 40 characters, 36,000 in all. If the failed area kept its
  // share, the second could not be sorted.
  for (int i = 0; i < 900; ++i) {
    records.push_back(
        MakeRecord({"F" + std::to_string(i) + ".ZIP", std::string(40, 'd'), "", "", 0, 0, 0}));
  }
  std::vector<FileRecord> broken = records;
  for (size_t i = kDescriptionOffset; i < kDescriptionOffset + kDescriptionWidth; ++i) {
    // Only the last record is damaged and its field is filled to the end, so the sort has stored
    // the other 899 descriptions by the time it fails.
    broken.back()[i] = 'd';
  }
  BoardFixture board;
  board.WriteBoard({{"Broken", "B"}, {"Good", "G"}}, {{"B", broken}, {"G", records}});
  // Sorting by description is what fills the text store. With /NOSIZE no file is looked up, so the
  // 900 names without a file are not counted as missing.
  RunResult run = board.RunInProcess({"--keep-going", "/M=D", "/NOSIZE"});
  EXPECT_EQ(WithoutClosingSummary(run.console),
            kStart +
                "Reading B.DIR... Sorting... ERROR #5 (Illegal function call), "
                "DATA\\B.DIR unchanged: area skipped.\r\n"
                "Reading G.DIR... Sorting... Done.\r\n"
                "Areas done: 1, skipped: 1. Records whose file was missing: 0.\r\n");
}

TEST(KeepGoing, WhereNothingFailsTheRunIsTheSameByteForByte) {
  const std::vector<std::vector<std::string>> runs = {{"/R=OUT.TXT"},
                                                      {"/M=D", "/B", "/R=OUT.TXT"},
                                                      {"/NOSORT", "/R=OUT.TXT"},
                                                      {"/NOSIZE", "/R=OUT.TXT"},
                                                      {"/NOSORT", "/NOSIZE", "/R=OUT.TXT"},
                                                      {"/F=X", "/R=OUT.TXT"}};
  for (const std::vector<std::string>& arguments : runs) {
    std::string label;
    for (const std::string& word : arguments) label += word + " ";
    BoardFixture plain;
    BoardFixture going;
    // Both boards are built alike, and SUBDIR.ZIP is an ordinary file here. GONE.DIR is empty and
    // would give error 9 if it were read, but it is not in the area list.
    for (const BoardFixture* board : {&plain, &going}) {
      BuildBoard(*board, DatabaseBytes({Record("B"), Record("SUBDIR  .ZIP", "", "", 0, 4),
                                        Record("A       .ZIP", "", "", 0, 9)}));
      board->WriteFile("SUBDIR.ZIP", "four");
      board->WriteFile("DATA/GONE.DIR", "");
    }
    std::vector<std::string> with_option = arguments;
    with_option.insert(with_option.begin(), "--keep-going");
    RunResult expected = plain.RunInProcess(arguments);
    RunResult run = going.RunInProcess(with_option);
    // The added text begins at the last "Areas done: ". All before it must equal the plain run's
    // console; if the line is missing, substr() throws and the test fails.
    std::string summary = run.console.substr(run.console.rfind("Areas done: "));
    EXPECT_EQ(run.console, expected.console + summary) << label;
    EXPECT_EQ(run.exit_code, 0) << label;
    EXPECT_EQ(ReadTree(going), ReadTree(plain)) << label;
  }
}

// Any long option, not only --keep-going, gives these statuses; DOS-style
// words alone end with 0.
TEST(KeepGoing, TheExitStatusSaysHowTheRunWent) {
  // Status 0 means that all went well, 1 that an area was not done, and 2 that the run was refused
  // before any area. A mistyped long option still counts as one, so it gives 2 and not the 0 of
  // DOS-style words.
  struct {
    const char* name;
    std::vector<std::string> arguments;
    bool board;
    bool area_list;
    bool hold_lock;
    int status;
  } cases[] = {
      {"every area done", {"--keep-going"}, true, true, false, 0},
      {"the usage screen", {"--keep-going", "--help"}, true, true, false, 0},
      {"a refused option", {"--keep-going", "--kep-going"}, true, true, false, 2},
      {"no CHAIN.TXT", {"--keep-going"}, false, false, false, 2},
      {"no DIRS.DAT", {"--keep-going"}, true, false, false, 2},
      {"the lock held", {"--keep-going"}, true, true, true, 2},
      {"an area not in DIRS.DAT", {"--keep-going", "/F=NONE"}, true, true, false, 1},
      {"a refused option alone", {"--kep-going"}, true, true, false, 2},
      {"a mistyped option", {"--dry-runn"}, true, true, false, 2},
      {"a refused value", {"--threads=0"}, true, true, false, 2},
      {"a data directory that is missing", {"--data-dir=nowhere"}, true, true, false, 2},
      {"a data directory that is a file", {"--data-dir=DATA/DIRS.DAT"}, true, true, false, 2},
      {"the version", {"--version"}, true, true, false, 0},
      {"any long option, every area done", {"--lock-wait=0"}, true, true, false, 0},
      {"any long option, an area not in DIRS.DAT",
       {"--lock-wait=0", "/F=NONE"},
       true,
       true,
       false,
       1},
      {"any long option, the lock held", {"--lock-wait=0"}, true, true, true, 2},
      {"DOS-style words only, an area not in DIRS.DAT", {"/F=NONE"}, true, true, false, 0},
      {"DOS-style words only, no DIRS.DAT", {}, true, false, false, 0},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    if (c.board) BuildBoard(board, DatabaseBytes(Unsorted()));
    // For the case without a board there is nothing to remove; the call then fails, and its result
    // does not matter.
    if (!c.area_list) ::unlink(board.Path("DATA/DIRS.DAT").c_str());
    int held = -1;
    if (c.hold_lock) {
      // An flock belongs to the open file description, not to the process, so this one stands in
      // the way of the run although both are in the same process.
      held = ::open(board.Path("DATA").c_str(), O_RDONLY | O_DIRECTORY);
      ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    }
    RunResult run = board.RunInProcess(c.arguments);
    EXPECT_EQ(run.exit_code, c.status) << c.name << "\n" << run.console;
    if (held >= 0) ::close(held);
  }
}

}  // namespace
}  // namespace kordelan::testing
