// --orphans: the files in the areas' directories that no record names, and
// the files that two areas' directories share, listed after the run to the
// console or to a file; it only reads, and it needs --area-paths.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "board_fixture.h"
#include "expected_output.h"
#include "runtime/text.h"

namespace kordelan::testing {
namespace {

const std::string kHint = "\r\nType 'kordelan --help' for a list of the options.\r\n";

// Areas with their own directories: dl/a/ holds an orphan, a name in other
// letters than its record's, a subdirectory and a file hard-linked into
// dl/b, which holds an orphan, a file without extension, a link to a file
// of dl/a and a dangling link; dl/none does not exist; DL/A is dl/a again, whose STRAY.ZIP is
// named by its record.
void BuildBoard(const BoardFixture& board) {
  board.WriteBoard({{"Uploads", "A", "dl/a/"},
                    {"Games", "b", "dl/b"},
                    {"Gone", "c", "dl/none/"},
                    {"Uploads again", "d", "DL/A"}},
                   {{"A", {Record("HERE    .ZIP"), Record("MIXED   .TXT"), Record("BOTH    .ZIP")}},
                    {"b", {Record("BOTH    .ZIP"), Record("GAME    .EXE"), Record("NOEXT   .   ")}},
                    {"c", {Record("X       .ZIP")}},
                    {"d", {Record("STRAY   .ZIP")}}});
  board.WriteFile("dl/a/here.zip", "here");
  board.WriteFile("dl/a/Mixed.Txt", "mixed");
  board.WriteFile("dl/a/both.zip", "both");
  board.WriteFile("dl/a/old.txt", "old");
  board.WriteFile("dl/a/stray.zip", "stray");
  board.WriteFile("dl/a/sub/inner.zip", "inner");
  board.WriteFile("dl/b/game.exe", "game");
  board.WriteFile("dl/b/LEFT.ARC", "left");
  board.WriteFile("dl/b/noext", "no extension");  // looked up as NOEXT.
  EXPECT_EQ(::link(board.Path("dl/a/both.zip").c_str(), board.Path("dl/b/both.zip").c_str()), 0);
  EXPECT_EQ(::symlink("../a/here.zip", board.Path("dl/b/alias.zip").c_str()), 0);
  EXPECT_EQ(::symlink("nowhere.zip", board.Path("dl/b/dead.zip").c_str()), 0);
}

const std::string kOrphanList =
    "A.DIR: 'dl/a/old.txt' named by no record\r\n"
    "A.DIR: 1 of 5 files orphaned\r\n"
    "b.DIR: 'dl/b/LEFT.ARC' named by no record\r\n"
    "b.DIR: 'dl/b/alias.zip' named by no record\r\n"
    "b.DIR: 2 of 5 files orphaned\r\n"
    "c.DIR: no directory 'dl/none/'; its files were not listed\r\n"
    "d.DIR: directory 'DL/A' is that of A.DIR; its files are counted there\r\n"
    "Shared file: A.DIR 'dl/a/both.zip', b.DIR 'dl/b/both.zip'\r\n"
    "Shared file: A.DIR 'dl/a/here.zip', b.DIR 'dl/b/alias.zip'\r\n"
    "Orphans: 3 files in 4 areas; 2 files shared\r\n";

const std::string kMissingList =
    "A.DIR: 0 of 3 files missing\r\n"
    "b.DIR: 0 of 3 files missing\r\n"
    "c.DIR: no directory 'dl/none/'; its files were not looked up\r\n"
    "d.DIR: 0 of 1 files missing\r\n"
    "Missing: 0 files in 0 areas\r\n";

// The areas' lines of a run without sorting.
const std::string kAreasUpdated =
    kStart + "Reading A.DIR... Updating sizes... Done.\r\n" +
    "Reading b.DIR... Updating sizes... Done.\r\n" +
    "Reading c.DIR... Updating sizes... Sizes kept: no directory 'dl/none/'. Done.\r\n" +
    "Reading d.DIR... Updating sizes... Done.\r\n";
const std::string kAreasInMemory =
    kStart + "Reading A.DIR... Updating sizes... 0 records would move, 3 sizes would change.\r\n" +
    "Reading b.DIR... Updating sizes... 0 records would move, 3 sizes would change.\r\n" +
    "Reading c.DIR... Updating sizes... Sizes kept: no directory 'dl/none/'. 0 records would "
    "move, 0 sizes would change.\r\n" +
    "Reading d.DIR... Updating sizes... 0 records would move, 1 sizes would change.\r\n";

TEST(Orphans, AreListedAfterTheRunAndNoRecordIsAdded) {
  struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string console;
    std::string list_file;  // where the list must be, "" none
    int status = 0;         // the exit status
  } cases[] = {
      {"to the console after the run",
       {"--orphans", "--area-paths", "/NOSORT"},
       kAreasUpdated + kOrphanList,
       ""},
      {"to a file, in any case of the option",
       {"--ORPHANS=lists/orphans.txt", "--area-paths", "/NOSORT"},
       kAreasUpdated,
       "lists/orphans.txt"},
      {"after the list of missing files",
       {"--orphans", "--missing", "--area-paths", "/NOSORT"},
       kAreasUpdated + kMissingList + kOrphanList,
       ""},
      {"a dry run lists as well",
       {"--dry-run", "--area-paths", "--orphans", "/NOSORT"},
       kAreasInMemory + kOrphanList,
       ""},
      {"to a file whose directory is missing",
       {"--orphans=none/orphans.txt", "--area-paths", "/NOSORT"},
       kAreasUpdated +
           "ERROR - Unable to open orphans list 'none/orphans.txt': no such directory!\r\n",
       "",
       1},
      {"without --area-paths",
       {"--orphans"},
       "ERROR - Option '--orphans' needs --area-paths!" + kHint,
       "",
       2},
      {"with /NOSIZE",
       {"--orphans=lists/orphans.txt", "--area-paths", "/NOSIZE"},
       "ERROR - Option '--orphans' cannot be given with /NOSIZE!" + kHint,
       "",
       2},
      {"to a board file",
       {"--orphans=DATA/DIRS.DAT", "--area-paths"},
       kBanner + "ERROR - Orphans list 'DATA/DIRS.DAT' is a board file!  Exiting...\r\n",
       "",
       2},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    BuildBoard(board);
    board.MakeDirectory("lists");
    // The same run without --orphans, on a board of its own.
    BoardFixture twin;
    BuildBoard(twin);
    twin.MakeDirectory("lists");
    std::vector<std::string> without;
    for (const std::string& argument : c.arguments) {
      if (UpperText(argument).rfind("--ORPHANS", 0) != 0) without.push_back(argument);
    }
    Tree before = ReadTree(board);

    RunResult run = board.Run(c.arguments);
    EXPECT_EQ(run.exit_code, c.status) << c.name;
    // Every run that reached the areas took all four.
    const std::string summary = c.status == 2 ? "" : ClosingSummary(4, 0, 8, 0, 7);
    EXPECT_EQ(WithSummaryTimeZero(run.console), c.console + summary) << c.name;
    Tree after = ReadTree(board);
    if (!c.list_file.empty()) {
      EXPECT_EQ(board.ReadFile(c.list_file), kOrphanList) << c.name;
      after.erase(c.list_file);
    }
    if (c.console.find("Reading ") == std::string::npos) {
      EXPECT_EQ(after, before) << c.name << ": nothing touched";
    } else {
      twin.Run(without);
      EXPECT_EQ(after, ReadTree(twin)) << c.name << ": as the run without --orphans leaves it";
    }
  }
}

}  // namespace
}  // namespace kordelan::testing
