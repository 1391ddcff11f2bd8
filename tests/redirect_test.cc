// Nothing in the board redirects the run's writes, end to end: a
// KORDELAN.JNL that this program did not make stops the run before any
// board file is written and stays byte for byte; a root run on another
// user's board writes only where that user could.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "boarddata/journal_entry.h"
#include "expected_output.h"

namespace kordelan::testing {
namespace {

constexpr char kJournal[] = "DATA/KORDELAN.JNL";
const std::string kRefused = "ERROR - KORDELAN.JNL is not this program's journal!  Exiting...\r\n";
// A user and group of nobody on the machine, to own a board that is not root's.
constexpr uid_t kBoardUser = 4321;
constexpr gid_t kBoardGroup = 4321;

// Every entry under the fixture's root, links and pipes as what they are:
// a link's target, never what it leads to.
Tree ReadEntries(const BoardFixture& board) {
  namespace fs = std::filesystem;
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(board.root())) {
    std::string relative = fs::relative(entry.path(), board.root()).string();
    fs::file_status status = entry.symlink_status();
    if (fs::is_symlink(status)) {
      tree[relative] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (fs::is_fifo(status)) {
      tree[relative] = "<pipe>";
    } else {
      tree[relative] = fs::is_directory(status) ? kDirectory : board.ReadFile(relative);
    }
  }
  return tree;
}

// True iff this process may give files away (as root may).
bool CanChown(const BoardFixture& board) {
  return ::chown(board.root().c_str(), ::geteuid(), ::getegid()) == 0 && ::geteuid() == 0;
}

TEST(JournalGuard, AJournalThisProgramDidNotMakeStopsTheRunAndStaysAsItIs) {
  const std::string precious = "a file outside the board\n";
  struct {
    const char* name;
    std::function<void(const BoardFixture&)> plant;
    bool needs_chown;
  } cases[] = {
      {"a link to a file outside the board",
       [](const BoardFixture& board) {
         std::filesystem::create_symlink(board.Path("precious"), board.Path(kJournal));
       },
       false},
      {"a link that leads nowhere",
       [](const BoardFixture& board) {
         std::filesystem::create_symlink(board.Path("nowhere"), board.Path(kJournal));
       },
       false},
      {"a second name of a file outside the board",
       [](const BoardFixture& board) {
         std::filesystem::create_hard_link(board.Path("precious"), board.Path(kJournal));
       },
       false},
      {"a directory", [](const BoardFixture& board) { board.MakeDirectory(kJournal); }, false},
      {"a named pipe",
       [](const BoardFixture& board) {
         ASSERT_EQ(::mkfifo(board.Path(kJournal).c_str(), 0600), 0);
       },
       false},
      {"a file of some other program's",
       [](const BoardFixture& board) { board.WriteFile(kJournal, "not a journal at all"); }, false},
      {"a journal owned by neither the user nor the data directory's owner",
       [](const BoardFixture& board) {
         board.WriteFile(kJournal, JournalFileBytes(""));
         ASSERT_EQ(::chown(board.Path(kJournal).c_str(), kBoardUser, kBoardGroup), 0);
       },
       true},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    BuildUsualBoard(board);
    if (c.needs_chown && !CanChown(board)) continue;  // only root gives files away
    board.WriteFile("precious", precious);
    c.plant(board);
    Tree before = ReadEntries(board);
    RunResult run = board.Run({"/R=OUT.TXT"});
    EXPECT_EQ(run.console, kBanner + kRefused) << c.name;
    EXPECT_EQ(run.exit_code, 0) << c.name;
    before["OUT.TXT"] = "";  // the report, opened first, and empty
    EXPECT_EQ(ReadEntries(board), before) << c.name;
    EXPECT_EQ(board.ReadFile("precious"), precious) << c.name;
    struct stat link;
    EXPECT_EQ(::lstat(board.Path(kJournal).c_str(), &link), 0) << c.name << ": still there";
    RunResult status = board.Run({"--keep-going", "/R=OUT.TXT"});
    EXPECT_EQ(status.exit_code, 2) << c.name;
  }
}

TEST(JournalGuard, AnEmptyJournalOrOneOfItsHeaderAloneHoldsNoEntry) {
  for (const std::string& journal : {std::string(), JournalFileBytes("")}) {
    BoardFixture board;
    BuildUsualBoard(board);
    board.WriteFile(kJournal, journal);
    RunResult run = board.Run({"/NOSIZE"});
    EXPECT_EQ(run.console, kStart + "Reading A.DIR... Sorting... Done.\r\n" +
                               "Reading b.DIR... Sorting... Done.\r\n")
        << journal.size();
    EXPECT_FALSE(board.Exists(kJournal)) << journal.size();
  }
}

TEST(JournalGuard, AJournalOfTheFirstVersionIsRewrittenInThisOne) {
  // A run killed between areas leaves its retired entry's mark at the start.
  BoardFixture board;
  BuildUsualBoard(board);
  const std::vector<FileRecord> old = UsualAreaARecords();
  JournalEntry other = AreaAJournalEntry(board, old, {old[1], old[2], old[0]});
  other.target.inode += 1;  // no file of the board's: kept
  const std::string kept = EncodeJournalEntry(other);
  board.WriteFile(kJournal, std::string(8, '\0') + "rest of a retired entry");
  RunResult first = board.Run({"/NOSIZE"});
  EXPECT_EQ(first.console, kStart + "Reading A.DIR... Sorting... Done.\r\n" +
                               "Reading b.DIR... Sorting... Done.\r\n");
  EXPECT_FALSE(board.Exists(kJournal));
  board.WriteFile(kJournal, kept);
  board.Run({"/NOSIZE"});
  EXPECT_TRUE(board.ReadFile(kJournal) == JournalFileBytes(kept));
}

TEST(BoardOwner, ARootRunOnAnotherUsersBoardWritesOnlyWhereThatUserCould) {
  // The board's user planted A.DIR as a link to a file of root's.
  BoardFixture board;
  if (!CanChown(board)) GTEST_SKIP() << "only root runs as another user";
  BuildUsualBoard(board);
  const std::string roots = DatabaseBytes(UsualAreaARecords());
  board.WriteFile("roots.dir", roots);
  ASSERT_EQ(::chmod(board.Path("roots.dir").c_str(), 0644), 0);
  std::filesystem::remove(board.Path("DATA/A.DIR"));
  std::filesystem::create_symlink(board.Path("roots.dir"), board.Path("DATA/A.DIR"));
  for (const auto& entry : std::filesystem::recursive_directory_iterator(board.root())) {
    if (entry.path().filename() == "roots.dir") continue;
    ASSERT_EQ(::lchown(entry.path().c_str(), kBoardUser, kBoardGroup), 0) << entry.path();
  }
  ASSERT_EQ(::chown(board.root().c_str(), kBoardUser, kBoardGroup), 0);
  RunResult run = board.Run({"--keep-going", "/NOSIZE"});
  EXPECT_TRUE(board.ReadFile("roots.dir") == roots) << run.console;
  EXPECT_NE(run.console.find("Reading A.DIR... Sorting... ERROR #75"), std::string::npos)
      << run.console;
  EXPECT_EQ(run.exit_code, 1);
  struct stat b;  // the area the user owns is done, as that user
  ASSERT_EQ(::stat(board.Path("DATA/b.DIR").c_str(), &b), 0);
  EXPECT_EQ(board.ReadFile("DATA/b.DIR"), DatabaseBytes({Record("CHESS   .ZIP", "", "", 0, 13),
                                                         Record("DOOM    .ZIP", "", "", 0, 12)}));
}

// A root run renames its report as the board's user: where that user may
// not, the report is written in place, as root opened it, and no temporary
// file is left behind.
TEST(BoardOwner, ARootRunsReportIsReplacedOnlyWhereTheBoardsUserMayRename) {
  struct {
    const char* name;
    bool users_directory;
    bool kept_temporary_free;
  } cases[] = {
      {"a directory of the board's user: replaced", true, true},
      {"a directory of root's: written in place", false, true},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    if (!CanChown(board)) GTEST_SKIP() << "only root runs as another user";
    BuildUsualBoard(board);
    board.MakeDirectory("www");
    board.WriteFile("www/files.txt", "yesterday's");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(board.root())) {
      if (!c.users_directory && entry.path().string().find("/www") != std::string::npos) continue;
      ASSERT_EQ(::lchown(entry.path().c_str(), kBoardUser, kBoardGroup), 0) << entry.path();
    }
    ASSERT_EQ(::chown(board.root().c_str(), kBoardUser, kBoardGroup), 0);
    RunResult run = board.Run({"--report=www/files.txt"});
    EXPECT_EQ(run.exit_code, 0) << c.name << "\n" << run.console;
    EXPECT_NE(board.ReadFile("www/files.txt").find("Uploads"), std::string::npos) << c.name;
    for (const auto& entry : std::filesystem::directory_iterator(board.Path("www"))) {
      EXPECT_EQ(entry.path().filename().string().find(".kordelan-"), std::string::npos) << c.name;
    }
  }
}

}  // namespace
}  // namespace kordelan::testing
