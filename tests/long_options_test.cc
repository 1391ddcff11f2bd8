// The long options that stand for DOS-style ones: --report=FILE, --area=NAME
// and --area-list=FILE take host paths and match area names in any case,
// and none of them may say again what a DOS-style option says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_fixture.h"
#include "expected_output.h"

namespace kordelan::testing {
namespace {

const std::string kHint = "\r\nType 'kordelan --help' for a list of the options.\r\n";

// Gives the console line of an area that ran to its end. `steps` must be empty or end in a blank.
// The name goes in as DIRS.DAT spells it, so --area=B is still expected to print "Reading b.DIR...
// ".
std::string Done(const std::string& name, const std::string& steps) {
  return "Reading " + name + ".DIR... " + steps + "Done.\r\n";
}

TEST(LongOptions, StandForTheDosStyleOnesWithHostPathsAndNamesInAnyCase) {
  const std::string sorted_a = "Sorting... Updating sizes... ";
  const std::string reported = "Sorting... Updating sizes... Writing report... ";
  // A case that gives no status expects 0. A clash of options or a refused report or list path
  // gives 2, and an area that DIRS.DAT lacks gives 1. A clash is also printed without the banner.
  struct {
    const char* name;
    std::vector<std::string> arguments;
    Tree files;  // written before the run
    std::string console;
    std::string report;  // the file the report must be in ("" none)
    int status = 0;      // the exit status
  } cases[] = {
      {"--report: a host path, its case kept and made as written",
       {"--report=my lists/Files A.txt"},
       {{"my lists", kDirectory}},
       kStart + Done("A", reported) + Done("b", reported) + ClosingSummary(2, 0, 4, 4, 0),
       "my lists/Files A.txt"},
      {"--report: an absolute host path",
       {"--report=$ROOT/files.txt"},
       {},
       kStart + Done("A", reported) + Done("b", reported) + ClosingSummary(2, 0, 4, 4, 0),
       "files.txt"},
      {"--report naming a board file",
       {"--report=DATA/DIRS.DAT"},
       {},
       kBanner + "ERROR - Report file 'DATA/DIRS.DAT' is a board file!  Exiting...\r\n",
       "",
       2},
      {"--report with /R=",
       {"/R=OUT.TXT", "--report=out.txt"},
       {},
       "ERROR - Option '--report' cannot be given with /R=!" + kHint,
       "",
       2},
      {"--area in another case than DIRS.DAT's",
       {"--area=B"},
       {},
       kStart + Done("b", sorted_a) + ClosingSummary(1, 0, 2, 2, 0),
       ""},
      {"--area not in DIRS.DAT",
       {"--area=nope"},
       {},
       kStart + "ERROR - Unable to find nope.DIR in DIRS.DAT!  Exiting...",
       "",
       1},
      {"--area with /F=",
       {"/F=A", "--area=a"},
       {},
       "ERROR - Option '--area' cannot be given with /F=!" + kHint,
       "",
       2},
      {"--area-list with LF line ends, in list order",
       {"--area-list=areas.lst"},
       {{"areas.lst", "B\na\n"}},
       kStart + Done("b", sorted_a) + Done("A", sorted_a) + ClosingSummary(2, 0, 4, 4, 0),
       ""},
      {"--area-list with CR LF line ends",
       {"--area-list=areas.lst"},
       {{"areas.lst", "a\r\nb\r\n"}},
       kStart + Done("A", sorted_a) + Done("b", sorted_a) + ClosingSummary(2, 0, 4, 4, 0),
       ""},
      {"--area-list that does not exist",
       {"--area-list=none.lst"},
       {},
       kBanner + "ERROR - Unable to open list file 'none.lst'!  Exiting...\r\n",
       "",
       2},
      {"--missing with /NOSIZE",
       {"/NOSIZE", "--missing"},
       {},
       "ERROR - Option '--missing' cannot be given with /NOSIZE!" + kHint,
       "",
       2},
      {"--area-list with --area",
       {"--area=a", "--area-list=areas.lst"},
       {},
       "ERROR - Option '--area-list' cannot be given with --area!" + kHint,
       "",
       2},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    // Both areas are stored in the reverse of name order, so a finished sort changes their files.
    // The small b lets --area=B and a list holding B show that the match ignores case.
    board.WriteBoard({{"Uploads", "A"}, {"Games", "b"}},
                     {{"A", {Record("Y       .TXT"), Record("X       .TXT")}},
                      {"b", {Record("Z       .TXT"), Record("W       .TXT")}}});
    Populate(board, c.files);
    Tree before = ReadTree(board);
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments) arguments.push_back(Rooted(argument, board));
    RunResult run = board.Run(arguments);
    EXPECT_EQ(run.exit_code, c.status) << c.name;
    EXPECT_EQ(WithSummaryTimeZero(run.console), c.console) << c.name;
    if (!c.report.empty()) {
      EXPECT_TRUE(board.Exists(c.report)) << c.name;
      // The report is read under the exact spelling the case gave, and its opening rule alone is
      // compared. A report shorter than the rule yields a shorter substr and fails.
      EXPECT_EQ(board.ReadFile(c.report).substr(0, kDoubleRule.size()), kDoubleRule) << c.name;
    } else if (c.console.find("Reading ") == std::string::npos) {
      // Runs that reached an area are left out, because their sort rewrites the .DIR files.
      // `before` was taken after Populate, so the files a case brings along do not count as
      // changes.
      EXPECT_EQ(ReadTree(board), before) << c.name << ": nothing touched";
    }
  }
}

// The first two lists are refused before an area is read, even when the path goes round through
// DATA/.. to reach A.DIR. A directory that does not exist is noticed after the areas have run, so
// its error stands between their lines and the closing summary.
TEST(MissingFiles, AListFileThatNamesABoardFileOrCannotBeMadeIsRefused) {
  struct {
    const char* name;
    std::string list_file;
    std::string console;
  } cases[] = {
      {"DIRS.DAT", "DATA/DIRS.DAT",
       kBanner + "ERROR - Missing list 'DATA/DIRS.DAT' is a board file!  Exiting...\r\n"},
      {"a .DIR by another path", "DATA/../DATA/A.DIR",
       kBanner + "ERROR - Missing list 'DATA/../DATA/A.DIR' is a board file!  Exiting...\r\n"},
      {"a directory that does not exist", "none/missing.txt",
       kStart +
           "Reading A.DIR... Updating sizes... Done.\r\n"
           "ERROR - Unable to open missing list 'none/missing.txt': no such directory!\r\n" +
           ClosingSummary(1, 0, 1, 0, 0)},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    board.WriteBoard({{"Uploads", "A"}}, {{"A", {Record("GONE    .ZIP")}}});
    Tree before = ReadTree(board);
    // GONE.ZIP has no file, so its size stays as stored, and /NOSORT leaves the order alone. Even
    // the third case, which runs to its end, can therefore demand an unchanged tree.
    RunResult run = board.Run({"--missing=" + c.list_file, "/NOSORT"});
    EXPECT_EQ(WithSummaryTimeZero(run.console), c.console) << c.name;
    EXPECT_EQ(ReadTree(board), before) << c.name;
  }
}

}  // namespace
}  // namespace kordelan::testing

namespace kordelan::testing {
namespace {

TEST(MissingFiles, AreListedAfterTheRunOrToAFile) {
  // The record of area b is not counted as missing, since it could not be looked up. Of four
  // records GONE alone is in the total, and b gets a line of its own in place of a count.
  const std::string missing_list =
      "A.DIR: 'GONE    .ZIP' not found as GONE.ZIP\r\n"
      "A.DIR: 1 of 3 files missing\r\n"
      "b.DIR: no directory 'dl/none/'; its files were not looked up\r\n"
      "Missing: 1 files in 1 areas\r\n";  // the areas with a file missing
  struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string console_tail;  // after the areas' lines
    std::string list_file;     // "" none
  } cases[] = {
      {"to the console after the run", {"--missing", "--area-paths", "/NOSORT"}, missing_list, ""},
      {"to a file",
       {"--missing=lists/missing.txt", "--area-paths", "/NOSORT"},
       "",
       "lists/missing.txt"},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    // The records of A cover a file that is absent, one of 0 bytes and one with content, which
    // gives 1 of 3. dl/none/ is not made, whereas lists must be, or the second case would end in
    // the error of the test above.
    board.WriteBoard(
        {{"Uploads", "A", ""}, {"Games", "b", "dl/none/"}},
        {{"A",
          {Record("GONE    .ZIP"), Record("EMPTY   .TXT", "", "", 0, 5), Record("HERE    .TXT")}},
         {"b", {Record("X       .ZIP")}}});
    board.WriteFile("empty.txt", "");  // a file of 0 bytes is found
    board.WriteFile("here.txt", "here");
    board.MakeDirectory("lists");
    RunResult run = board.Run(c.arguments);
    // The last count of the summary is of sizes that changed: EMPTY goes from 5 to 0 and HERE gets
    // 4, so 2 of the 4 records. In the file case `console_tail` is empty, so the list must not
    // appear on the console as well.
    EXPECT_EQ(WithSummaryTimeZero(run.console),
              kStart + "Reading A.DIR... Updating sizes... Done.\r\n" +
                  "Reading b.DIR... Updating sizes... Sizes kept: no directory "
                  "'dl/none/'. Done.\r\n" +
                  c.console_tail + ClosingSummary(2, 0, 4, 0, 2))
        << c.name;
    if (!c.list_file.empty()) {
      EXPECT_EQ(board.ReadFile(c.list_file), missing_list) << c.name;
    }
  }
}

}  // namespace
}  // namespace kordelan::testing
