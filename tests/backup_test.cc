// --backup: each .DIR the run rewrites is first copied to its backup beside
// it, under the .DIR's own name with BAK for DIR in the same case. The run is
// otherwise the same byte for byte; copying the backups back undoes it; an
// area the run does not write keeps the backup it had; a backup that cannot
// be made ends the run with the board as it was.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "boarddata/journal_entry.h"
#include "expected_output.h"
#include "support/fault_host.h"

namespace kordelan::testing {
namespace {

// The console of a run given --backup as the same run without it shows it:
// without the closing summary when no other long option is among
// `arguments`.
std::string AsWithoutBackup(const RunResult& backed, const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument.rfind("--", 0) == 0) return WithSummaryTimeZero(backed.console);
  }
  return WithoutClosingSummary(backed.console);
}

using Builder = void (*)(const BoardFixture&);

// Both boards of a pair get this mode before they run, so that the mode check on the backup
// compares with a value chosen here and not with whatever the umask left.
constexpr mode_t kDatabaseMode = 0640;
const std::string kOlderBackup = "the backup an earlier run left\r\n";

// An area FILES whose .DIR the host spells Files.Dir.
void MixedCaseBoard(const BoardFixture& board) {
  board.WriteBoard({{"Files", "FILES"}}, {});
  // The records stand in the order B, A, so that a sort has something to change; a database
  // already in order would give no rewrite and so no backup.
  board.WriteFile("DATA/Files.Dir",
                  DatabaseBytes({Record("B       .TXT"), Record("A       .TXT")}));
}

// Area A listed twice in DIRS.DAT.
void AreaListedTwice(const BoardFixture& board) {
  // Both records lead to DATA/A.DIR. The second visit finds it rewritten already, so a backup
  // taken afresh at that point would hold the sorted bytes in place of those from before the run.
  board.WriteBoard({{"Uploads", "A"}, {"Uploads again", "A"}}, {{"A", UsualAreaARecords()}});
}

// The usual board with a list file that names A twice.
void ListNamingATwice(const BoardFixture& board) {
  BuildUsualBoard(board);
  board.WriteFile("areas.lst", "A\nA\n");
}

// Takes the arguments by value, so the caller's table entry stays as it is and serves the plain
// run and the --backup run alike.
std::vector<std::string> With(std::vector<std::string> arguments, const std::string& more) {
  arguments.push_back(more);
  return arguments;
}

// Copies `from` over `to` the way the manual tells the sysop to.
void CopyBack(const BoardFixture& board, const std::string& from, const std::string& to) {
  // The cd happens in the child shell, so the test's own working directory stays put. Single
  // quotes keep the shell from expanding a $ in a name, and cp -p keeps the mode and times along
  // with the bytes.
  std::string command = "cd '" + board.root() + "' && cp -p '" + from + "' '" + to + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

mode_t ModeOf(const BoardFixture& board, const std::string& path) {
  struct stat info;
  EXPECT_EQ(::stat(board.Path(path).c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

TEST(Backup, HoldsEachRewrittenDirAsItWasAndCopyingItBackUndoesTheRun) {
  struct {
    const char* name;
    Builder build;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> backups;  // .DIR -> its backup
  } cases[] = {
      {"sort and sizes",
       BuildUsualBoard,
       {},
       {{"DATA/A.DIR", "DATA/A.BAK"}, {"DATA/b.DIR", "DATA/b.BAK"}}},
      {"sizes only",
       BuildUsualBoard,
       {"/NOSORT"},
       {{"DATA/A.DIR", "DATA/A.BAK"}, {"DATA/b.DIR", "DATA/b.BAK"}}},
      {"sort only",
       BuildUsualBoard,
       {"/NOSIZE"},
       {{"DATA/A.DIR", "DATA/A.BAK"}, {"DATA/b.DIR", "DATA/b.BAK"}}},
      {"a WWIV 5 board in small letters",
       BuildWwiv5Board,
       {"--data-dir=data", "--area-paths"},
       {{"data/sysop.dir", "data/sysop.bak"}}},
      {"a .DIR the host spells in mixed case",
       MixedCaseBoard,
       {"/NOSIZE"},
       {{"DATA/Files.Dir", "DATA/Files.Bak"}}},
      {"an area DIRS.DAT lists twice", AreaListedTwice, {}, {{"DATA/A.DIR", "DATA/A.BAK"}}},
      {"an area the list file names twice",
       ListNamingATwice,
       {"--area-list=areas.lst"},
       {{"DATA/A.DIR", "DATA/A.BAK"}}},
  };
  for (const auto& c : cases) {
    BoardFixture plain;
    BoardFixture backed;
    for (const BoardFixture* board : {&plain, &backed}) {
      c.build(*board);
      for (const auto& [database, backup] : c.backups) {
        ASSERT_EQ(::chmod(board->Path(database).c_str(), kDatabaseMode), 0) << c.name;
      }
    }
    const Tree before = ReadTree(backed);

    RunResult plain_run = plain.Run(c.arguments);
    RunResult backed_run = backed.Run(With(c.arguments, "--backup"));

    EXPECT_EQ(AsWithoutBackup(backed_run, c.arguments), WithSummaryTimeZero(plain_run.console))
        << c.name;
    EXPECT_EQ(backed_run.exit_code, 0) << c.name;
    // The run without --backup, and beside each .DIR its bytes from before.
    Tree expected = ReadTree(plain);
    Tree undone = before;
    for (const auto& [database, backup] : c.backups) {
      ASSERT_NE(plain.ReadFile(database), before.at(database)) << c.name << ": " << database;
      expected[backup] = before.at(database);
      undone[backup] = before.at(database);
      EXPECT_EQ(ModeOf(backed, backup), kDatabaseMode) << c.name << ": " << backup;
    }
    EXPECT_EQ(ReadTree(backed), expected) << c.name;

    for (const auto& [database, backup] : c.backups) CopyBack(backed, backup, database);
    EXPECT_EQ(ReadTree(backed), undone) << c.name << ": after copying the backups back";
  }
}

TEST(Backup, TheNextRunReplacesItAndATemporaryLeftBehind) {
  BoardFixture board;
  BuildUsualBoard(board);
  board.Run({"--backup", "/NOSIZE"});
  const std::string after_first = board.ReadFile("DATA/A.DIR");
  board.WriteFile("DATA/A.$$$", "what a killed run left\r\n");

  // The added /B has to make this run write A.DIR anew, which the inequality below confirms; with
  // nothing to write, the backup of the first run would stay in place.
  RunResult second = board.Run({"--backup", "/NOSIZE", "/B"});

  EXPECT_EQ(second.exit_code, 0);
  EXPECT_NE(board.ReadFile("DATA/A.DIR"), after_first);
  // The backup holds the state between the two runs and no longer the original one: a single
  // generation is kept.
  EXPECT_EQ(board.ReadFile("DATA/A.BAK"), after_first);
  EXPECT_FALSE(board.Exists("DATA/A.$$$"));
}

// Area A in a run of one area, with the older backup beside it.
void BoardWithOlderBackup(const BoardFixture& board, const std::vector<FileRecord>& records) {
  board.WriteBoard({{"Uploads", "A"}}, {{"A", records}});
  board.WriteFile("DATA/A.BAK", kOlderBackup);
}

// Area b gets no older backup, so the tree comparison also shows a DATA/b.BAK that should not have
// been made.
void UsualBoardWithOlderBackup(const BoardFixture& board) {
  BuildUsualBoard(board);
  board.WriteFile("DATA/A.BAK", kOlderBackup);
}

void NoFileFound(const BoardFixture& board) { BoardWithOlderBackup(board, UsualAreaARecords()); }

void HeaderOnly(const BoardFixture& board) { BoardWithOlderBackup(board, {}); }

void StructureRefused(const BoardFixture& board) {
  BoardWithOlderBackup(board, UsualAreaARecords());
  // Written over the database WriteBoard made. With one byte too many, the length is no longer a
  // multiple of 144.
  board.WriteFile("DATA/A.DIR", DatabaseBytes(UsualAreaARecords()) + "x");
}

void HeldByTheJournal(const BoardFixture& board) {
  BoardWithOlderBackup(board, UsualAreaARecords());
  // An entry whose records the file does not hold: it is kept, the area left.
  JournalEntry entry = AreaAJournalEntry(board, {Record("Q       .TXT")}, {Record("R       .TXT")});
  board.WriteFile("DATA/KORDELAN.JNL", JournalFileBytes(EncodeJournalEntry(entry)));
}

TEST(Backup, AnAreaTheRunDoesNotWriteKeepsTheBackupItHad) {
  struct {
    const char* name;
    Builder build;
    std::vector<std::string> arguments;
  } cases[] = {
      {"a dry run", UsualBoardWithOlderBackup, {"--dry-run"}},
      {"sizes only, and no file found", NoFileFound, {"/NOSORT"}},
      {"a report only", UsualBoardWithOlderBackup, {"/NOSORT", "/NOSIZE", "/R=OUT.TXT"}},
      {"an area of its header alone", HeaderOnly, {}},
      {"a .DIR whose structure is refused", StructureRefused, {}},
      {"an area the journal keeps", HeldByTheJournal, {}},
  };
  for (const auto& c : cases) {
    BoardFixture plain;
    BoardFixture backed;
    c.build(plain);
    c.build(backed);
    Tree expected = ReadTree(backed);
    RunResult plain_run = plain.Run(c.arguments);
    RunResult backed_run = backed.Run(With(c.arguments, "--backup"));
    EXPECT_EQ(AsWithoutBackup(backed_run, c.arguments), WithSummaryTimeZero(plain_run.console))
        << c.name;
    // Nothing is written but the report.
    if (plain.Exists("OUT.TXT")) expected["OUT.TXT"] = plain.ReadFile("OUT.TXT");
    EXPECT_EQ(ReadTree(backed), expected) << c.name;
  }
}

TEST(Backup, OneThatCannotBeMadeEndsTheRunWithTheBoardAsItWas) {
  const std::string usual_start = kStart + "Reading A.DIR... Sorting... \r\n";
  const std::string wwiv_start =
      kBanner + "Reading data/DIRS.DAT...\r\n\r\nReading sysop.DIR... Sorting... \r\n";
  struct {
    const char* name;
    Builder build;
    std::vector<std::string> arguments;
    HostCall call;  // the first call of this kind fails
    int error;
    std::string console;
  } cases[] = {
      {"a rename on a read-only medium",
       UsualBoardWithOlderBackup,
       {},
       HostCall::RenameAt,
       EROFS,
       usual_start + "ERROR - Unable to write backup A.BAK; A.DIR is left as it was.\r\n" +
           UnrecoverableOn(70, "DATA\\A.BAK", "renameat: Read-only file system")},
      {"a copy on a full disk",
       UsualBoardWithOlderBackup,
       {},
       HostCall::PWrite,
       ENOSPC,
       usual_start + "ERROR - Unable to write backup A.BAK; A.DIR is left as it was.\r\n" +
           UnrecoverableOn(61, "DATA\\A.$$$", "pwrite: No space left on device")},
      {"a copy that cannot be flushed",
       UsualBoardWithOlderBackup,
       {},
       HostCall::FDataSync,
       EIO,
       usual_start + "ERROR - Unable to write backup A.BAK; A.DIR is left as it was.\r\n" +
           UnrecoverableOn(57, "DATA\\A.$$$", "fdatasync: Input/output error")},
      {"a directory that refuses the copy",
       BuildWwiv5Board,
       {"--data-dir=data", "--area-paths"},
       HostCall::RenameAt,
       EACCES,
       wwiv_start + "ERROR - Unable to write backup sysop.bak; sysop.dir is left as it was.\r\n" +
           UnrecoverableOn(75, "data/sysop.bak", "renameat: Permission denied")},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    c.build(board);
    const Tree before = ReadTree(board);
    FaultHost host;
    host.Arm(static_cast<unsigned>(c.call), 1, c.error);
    RunResult run = board.RunInProcess(With(c.arguments, "--backup"), &host);
    EXPECT_TRUE(host.fired()) << c.name;
    EXPECT_EQ(run.console, c.console) << c.name;
    EXPECT_EQ(run.exit_code, 1) << c.name;  // a long option's run that ended early
    EXPECT_EQ(ReadTree(board), before) << c.name;
  }
}

TEST(Backup, CountsAsABoardFileForTheReport) {
  const std::string refused = "' is a board file!  Exiting...\r\n";
  const std::string reported = "Sorting... Updating sizes... Writing report... Done.\r\n";
  struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string console;
  } cases[] = {
      {"a backup",
       {"--backup", "/R=DATA\\A.BAK"},
       kBanner + "ERROR - Report file 'DATA\\A.BAK" + refused},
      {"a backup's temporary",
       {"--backup", "--report=DATA/A.$$$"},
       kBanner + "ERROR - Report file 'DATA/A.$$$" + refused},
      {"a backup, without --backup: an earlier run's backup is kept too",
       {"/R=DATA\\A.BAK"},
       kBanner + "ERROR - Report file 'DATA\\A.BAK" + refused},
      {"another name beside the backups",
       {"/R=DATA\\A.TXT"},
       kStart + "Reading A.DIR... " + reported + "Reading b.DIR... " + reported},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    BuildUsualBoard(board);
    board.WriteFile("DATA/A.BAK", kOlderBackup);
    board.WriteFile("DATA/A.$$$", kOlderBackup);
    RunResult run = board.Run(c.arguments);
    EXPECT_EQ(run.console, c.console) << c.name;
  }
}

}  // namespace
}  // namespace kordelan::testing
