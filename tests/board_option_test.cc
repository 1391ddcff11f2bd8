// --board=DIR: a WWIV 5 board in one option. Its config.json names the data
// directory; the areas' relative paths are taken against DIR, so that the
// run works from any working directory.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "expected_output.h"

namespace kordelan::testing {
namespace {

// Runs the program on a small board in bbs/ and checks the console output, exit codes and files it
// leaves. BuildBoardBelow lays out the same board for the tests, and a test then adds or removes
// files to set up its case. Where cases stand in a table, each gets a fresh fixture, so none sees
// what an earlier run changed. The HTML test runs in this process instead, for its fixed clock,
// and looks at the page written. The datadir in this config is relative, and its systemname
// returns in that page's title.
constexpr char kConfig[] =
    R"({"version": 1, "config": {"datadir": "data", "systemname": "Test BBS", )"
    R"("sysopname": "The Sysop"}})";

// A WWIV 5 board in bbs/, below the working directory, which holds nothing
// of it.
void BuildBoardBelow(const BoardFixture& board, const std::string& config = kConfig) {
  board.WriteFile("bbs/config.json", config);
  board.WriteFile("bbs/data/dirs.dat", AreaListBytes({{"Sysop", "sysop", "dloads/sysop/"}}));
  // UTIL stands before ALPHA and only util.zip has a file, 300 bytes against a stored 1, so one
  // run has records to sort, a size to change and a size with nothing to measure.
  board.WriteFile("bbs/data/sysop.dir", DatabaseBytes({Record("UTIL    .ZIP", "", "", 0, 1),
                                                       Record("ALPHA   .ZIP", "", "", 0, 2)}));
  board.WriteFile("bbs/dloads/sysop/util.zip", std::string(300, 'u'));
}

TEST(BoardOption, RunsTheBoardOfItsConfigFromAnotherDirectory) {
  BoardFixture board;
  BuildBoardBelow(board);
  RunResult run = board.Run({"--board=bbs"});
  EXPECT_EQ(WithSummaryTimeZero(run.console),
            kBanner +
                "Reading bbs/data/DIRS.DAT...\r\n\r\n"
                "Reading sysop.DIR... Sorting... Updating sizes... Done.\r\n" +
                ClosingSummary(1, 0, 2, 2, 1));
  EXPECT_EQ(run.exit_code, 0);
  const std::vector<FileRecord> records = RecordsOf(board.ReadFile("bbs/data/sysop.dir"));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(FileName(records[0]), "ALPHA   .ZIP");  // sorted
  EXPECT_EQ(FileSize(records[1]), 300);             // sized from the area's own directory
}

TEST(BoardOption, AConfigThatCannotBeUsedIsRefusedInOneLine) {
  struct {
    const char* name;
    std::string config;  // "" for none
    // The fourth case passes "bbs/" and still expects a single slash in the message; its numeric
    // datadir is refused in the same words as an absent one. The fifth, a clash of options,
    // expects no banner and a second line pointing to --help.
    std::vector<std::string> arguments;
    std::string console;
  } cases[] = {
      {"no config.json",
       "",
       {"--board=bbs"},
       kBanner + "ERROR - Unable to use 'bbs/config.json': no such file!  Exiting...\r\n"},
      {"not JSON",
       "config = data",
       {"--board=bbs"},
       kBanner + "ERROR - Unable to use 'bbs/config.json': not JSON!  Exiting...\r\n"},
      {"no config.datadir",
       R"({"version": 1, "config": {"systemname": "Test BBS"}})",
       {"--board=bbs"},
       kBanner + "ERROR - Unable to use 'bbs/config.json': no config.datadir!  Exiting...\r\n"},
      {"a datadir that is no text",
       R"({"config": {"datadir": 7}})",
       {"--board=bbs/"},
       kBanner + "ERROR - Unable to use 'bbs/config.json': no config.datadir!  Exiting...\r\n"},
      {"with --data-dir",
       kConfig,
       {"--board=bbs", "--data-dir=bbs/data"},
       "ERROR - Option '--board' cannot be given with --data-dir!\r\n"
       "Type 'kordelan --help' for a list of the options.\r\n"},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    BuildBoardBelow(board, c.config);
    // BuildBoardBelow has just written an empty config.json for this case; left in place, it would
    // be a file without JSON and not a missing one.
    if (c.config.empty()) std::filesystem::remove(board.Path("bbs/config.json"));
    // Taken after the removal above and before the run, so the comparison below shows just what
    // the run did: a refusal must neither change nor create a file.
    const Tree before = ReadTree(board);
    RunResult run = board.Run(c.arguments);
    EXPECT_EQ(run.console, c.console) << c.name;
    EXPECT_EQ(run.exit_code, 2) << c.name;
    EXPECT_EQ(ReadTree(board), before) << c.name;
  }
}

TEST(BoardOption, TheDosFaceHintsAtItInAWwiv5BoardsRoot) {
  const std::string no_chain =
      kBanner + "ERROR - Unable to find and/or open CHAIN.TXT!  Exiting...\r\n";
  BoardFixture board;
  BuildBoardBelow(board);
  RunResult run = board.Run({"/NOSORT"});  // in the working directory, which has no config.json
  EXPECT_EQ(run.console, no_chain);
  // Only config.json is put here, with no data directory beside it, so the hint rests on that file
  // alone. The one in bbs/ did not bring it up in the first run.
  board.WriteFile("config.json", kConfig);
  run = board.Run({"/NOSORT"});
  EXPECT_EQ(run.console, no_chain + "This looks like a WWIV 5 board: try 'kordelan --board=.'\r\n");
  EXPECT_EQ(run.exit_code, 0);  // the DOS face
}

TEST(BoardOption, TheAreasComeFromDirsJsonWhenItParses) {
  const std::string start = kBanner + "Reading bbs/data/DIRS.DAT...\r\n\r\n";
  const std::string sysop_done = "Reading sysop.DIR... Sorting... Updating sizes... Done.\r\n";
  const std::string one_area = ClosingSummary(1, 0, 2, 2, 1);
  struct {
    const char* name;
    // The first case differs in a name and in an added area, and dirs.json wins both times. The
    // second agrees, so no difference is printed. The last two fall back to DIRS.DAT without a
    // word: broken JSON, and version 0, whose empty list would otherwise leave no area to read.
    std::string dirs_json;
    std::string console;
  } cases[] = {
      {"a dirs.json that differs",
       R"({"version": 1, "dirs": [{"name": "Sysop files", "filename": "sysop", )"
       R"("path": "dloads/sysop/"}, {"name": "New", "filename": "new", "path": "dloads/new/"}]})",
       start +
           "dirs.json and DIRS.DAT differ in area 1: name 'Sysop files' against 'Sysop'; "
           "following dirs.json.\r\n"
           "dirs.json and DIRS.DAT differ in area 2: only dirs.json has it; following "
           "dirs.json.\r\n" +
           sysop_done +
           "Reading new.DIR... Sorting... Updating sizes... Sizes kept: no directory "
           "'dloads/new/'. Done.\r\n" +
           ClosingSummary(2, 0, 3, 2, 1)},
      {"a dirs.json like DIRS.DAT",
       R"({"version": 1, "dirs": [{"name": "Sysop", "filename": "sysop", "path": "dloads/sysop/"}]})",
       start + sysop_done + one_area},
      {"a dirs.json that does not parse", "{\"dirs\": [", start + sysop_done + one_area},
      {"a dirs.json of version 0", R"({"version": 0, "dirs": []})", start + sysop_done + one_area},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    BuildBoardBelow(board);
    board.WriteFile("bbs/data/dirs.json", c.dirs_json);
    // new.dir is there in every case, but DIRS.DAT does not list it, so it is read only when
    // dirs.json is followed. Its dloads/new/ is not created, hence the line about kept sizes.
    board.WriteFile("bbs/data/new.dir", DatabaseBytes({Record("NEW     .ZIP")}));
    RunResult run = board.Run({"--board=bbs"});
    EXPECT_EQ(WithSummaryTimeZero(run.console), c.console) << c.name;
    EXPECT_EQ(run.exit_code, 0) << c.name;
  }
}

// instance.dat: record N for node N (record 0 unused), flags at byte 4.
std::string InstanceBytes(const std::vector<uint16_t>& flags) {
  // The unused record in front makes node N start at N * 100: with two nodes the file has 300
  // bytes, and node 2's flags lie at 204 and 205, low byte first.
  std::string bytes(100 * (flags.size() + 1), '\0');
  for (size_t node = 1; node <= flags.size(); ++node) {
    bytes[node * 100 + 4] = static_cast<char>(flags[node - 1] & 0xFF);
    bytes[node * 100 + 5] = static_cast<char>(flags[node - 1] >> 8);
  }
  return bytes;
}

TEST(BoardOption, ANodeWithAUserOnlineIsSaidBeforeTheFirstArea) {
  const std::string start = kBanner + "Reading bbs/data/DIRS.DAT...\r\n\r\n";
  const std::string sysop_done = "Reading sysop.DIR... Sorting... Updating sizes... Done.\r\n";
  struct {
    const char* name;
    // Bit 0 decides in these cases: 0x0001 and 0x0003 count as online, 0x0004 does not. Position 0
    // is node 1, so the third case names nodes 1, 2 and 4.
    std::vector<uint16_t> flags;  // of nodes 1, 2, ...
    std::string line;
  } cases[] = {
      {"nobody online", {0x0000, 0x0004}, ""},
      {"one node",
       {0x0000, 0x0003},
       "A user is online on node 2: an area that node saves after this run keeps every record, "
       "not the new order.\r\n"},
      {"three nodes",
       {0x0001, 0x0001, 0x0000, 0x0001},
       "Users are online on nodes 1, 2 and 4: an area those nodes save after this run keeps "
       "every record, not the new order.\r\n"},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    BuildBoardBelow(board);
    board.WriteFile("bbs/data/instance.dat", InstanceBytes(c.flags));
    RunResult run = board.Run({"--board=bbs"});
    EXPECT_EQ(WithSummaryTimeZero(run.console),
              start + c.line + sysop_done + ClosingSummary(1, 0, 2, 2, 1))
        << c.name;
  }
}

TEST(BoardOption, AFileFoundOnlyInAnotherCaseIsSizedAndListedAsTheBoardSeesIt) {
  BoardFixture board;
  BuildBoardBelow(board);
  // The upper-case file serves for sizing, its record going from 2 to 70, yet it is also the one
  // counted as missing, since util.zip is present under the expected name. With both sizes
  // changed, the last summary argument is 2 where the first test has 1.
  board.WriteFile("bbs/dloads/sysop/ALPHA.ZIP", std::string(70, 'a'));  // not alpha.zip
  RunResult run = board.Run({"--board=bbs", "--missing"});
  EXPECT_EQ(WithSummaryTimeZero(run.console),
            kBanner +
                "Reading bbs/data/DIRS.DAT...\r\n\r\n"
                "Reading sysop.DIR... Sorting... Updating sizes... Done.\r\n"
                "sysop.DIR: 'ALPHA   .ZIP' found as bbs/dloads/sysop/ALPHA.ZIP; the "
                "board looks for alpha.zip\r\n"
                "sysop.DIR: 1 of 2 files missing\r\n"
                "Missing: 1 files in 1 areas\r\n" +
                ClosingSummary(1, 0, 2, 2, 2));
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(FileSize(RecordsOf(board.ReadFile("bbs/data/sysop.dir"))[0]),
            70);  // its size refreshed
}

TEST(BoardOption, TheHtmlListingNamesTheBoardAndTheDayOfTheRun) {
  BoardFixture board;
  BuildBoardBelow(board);
  // The fixed clock of in-process runs gives the date expected in the title. The relative report
  // path lands in the fixture's root, where ReadFile looks for it.
  RunResult run = board.RunInProcess({"--board=bbs", "--report=files.html", "--format=html"});
  ASSERT_EQ(run.exit_code, 0) << run.console;
  const std::string page = board.ReadFile("files.html");
  EXPECT_NE(page.find("<title>Test BBS: file listing of 2027-01-02</title>"), std::string::npos)
      << page;
  EXPECT_NE(page.find("<h1>Test BBS: file listing of 2027-01-02</h1>"), std::string::npos) << page;
}

}  // namespace
}  // namespace kordelan::testing
