// No output of a run may replace or shadow a board file, as the board's
// case-blind lookup finds its files, nor (on the long face) lie in the data
// directory, nor be one file with another output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_fixture.h"
#include "expected_output.h"
#include "runtime/text.h"

namespace kordelan::testing {
namespace {

// The tests on the WWIV 5 board copy these arguments and append their outputs. Given alone they
// make an ordinary run with no output file. --orphans is accepted only together with --area-paths,
// so that option has to stay here.
const std::vector<std::string> kWwiv5Run = {"--data-dir=data", "--area-paths"};

// Gives the whole console of a refused run, the banner and one error, so a run that went on to the
// areas would not match. The path is expected as it was typed: out/../data/SYSOP.DIR is not
// shortened to data/SYSOP.DIR.
std::string BoardFileLine(const std::string& kind, const std::string& path) {
  return kBanner + "ERROR - " + kind + " '" + path + "' is a board file!  Exiting...\r\n";
}

// Only one path is named although two options are involved. Where the spellings differ,
// out/list.txt and then out/LIST.TXT, the cases expect the second.
std::string TwoOutputsLine(const std::string& path) {
  return kBanner + "ERROR - '" + path + "' is given for two outputs!  Exiting...\r\n";
}

// A WWIV 5 board in small letters, with the files beside its data that the
// board reads too.
void BuildGuardedBoard(const BoardFixture& board) {
  BuildWwiv5Board(board);
  board.WriteFile("config.json", "{}");
  board.WriteFile("data/dirs.json", "[]");
  board.WriteFile("data/sysop.ext", "extended");
  board.MakeDirectory("data/sub");
  // The directory must exist, so that a path through out/ is judged by where it leads and not
  // turned down for a missing directory.
  board.MakeDirectory("out");
}

TEST(OutputGuard, NoOutputTakesTheNameOfABoardFileInAnySpelling) {
  struct {
    const char* name;
    // Appended after the common arguments; two entries make the outputs clash with each other
    // instead of with the board.
    std::vector<std::string> outputs;
    std::string console;
  } cases[] = {
      {"a .DIR as it is spelt",
       {"--report=data/sysop.dir"},
       BoardFileLine("Report file", "data/sysop.dir")},
      {"a new name that would shadow a .DIR",
       {"--report=data/SYSOP.DIR"},
       BoardFileLine("Report file", "data/SYSOP.DIR")},
      {"DIRS.DAT in mixed case",
       {"--report=data/Dirs.Dat"},
       BoardFileLine("Report file", "data/Dirs.Dat")},
      {"a backup that does not exist yet",
       {"--missing=data/SYSOP.BAK"},
       BoardFileLine("Missing list", "data/SYSOP.BAK")},
      {"a .ext", {"--orphans=data/Sysop.EXT"}, BoardFileLine("Orphans list", "data/Sysop.EXT")},
      {"a .ext's backup",
       {"--report=data/sysop.ebk"},
       BoardFileLine("Report file", "data/sysop.ebk")},
      {"allow.dat", {"--report=data/allow.dat"}, BoardFileLine("Report file", "data/allow.dat")},
      {"the journal",
       {"--report=data/kordelan.jnl"},
       BoardFileLine("Report file", "data/kordelan.jnl")},
      {"dirs.json", {"--report=data/DIRS.JSON"}, BoardFileLine("Report file", "data/DIRS.JSON")},
      {"config.json beside the board",
       {"--report=CONFIG.JSON"},
       BoardFileLine("Report file", "CONFIG.JSON")},
      {"a .DIR by a path through the data directory's parent",
       {"--report=out/../data/SYSOP.DIR"},
       BoardFileLine("Report file", "out/../data/SYSOP.DIR")},
      {"a dry run's list",
       {"--dry-run", "--missing=data/SYSOP.DIR"},
       BoardFileLine("Missing list", "data/SYSOP.DIR")},
      {"any new file in the data directory",
       {"--report=data/files.txt"},
       BoardFileLine("Report file", "data/files.txt")},
      {"any file below the data directory",
       {"--report=data/sub/files.txt"},
       BoardFileLine("Report file", "data/sub/files.txt")},
      {"one file for two outputs",
       {"--report=out/same.txt", "--missing=out/same.txt"},
       TwoOutputsLine("out/same.txt")},
      {"two spellings of one name for two outputs",
       {"--missing=out/list.txt", "--report=out/LIST.TXT"},
       TwoOutputsLine("out/LIST.TXT")},
  };
  for (const auto& c : cases) {
    // Each case gets a new board, because the later run at the end of the loop may rewrite the
    // board's files.
    BoardFixture board;
    BuildGuardedBoard(board);
    const Tree before = ReadTree(board);
    std::vector<std::string> arguments = kWwiv5Run;
    arguments.insert(arguments.end(), c.outputs.begin(), c.outputs.end());
    RunResult run = board.Run(arguments);
    EXPECT_EQ(run.console, c.console) << c.name;
    EXPECT_EQ(run.exit_code, 2) << c.name;
    // Must be compared before the later run. The tree also lists new files, so an output created
    // and left empty would show up here.
    EXPECT_EQ(ReadTree(board), before) << c.name << ": the board as it was";
    // A refused run must leave nothing behind that stops the next ordinary one.
    RunResult next = board.Run(kWwiv5Run);
    EXPECT_EQ(next.exit_code, 0) << c.name << ": a later run\n" << next.console;
  }
}

// The counterpart of the refusals: three outputs with different names outside the data directory
// are accepted together in one run.
TEST(OutputGuard, OutputsBesideTheBoardAreWritten) {
  BoardFixture board;
  BuildGuardedBoard(board);
  std::vector<std::string> arguments = kWwiv5Run;
  for (const char* output :
       {"--report=out/files.txt", "--missing=out/missing.txt", "--orphans=out/orphans.txt"}) {
    arguments.push_back(output);
  }
  RunResult run = board.Run(arguments);
  EXPECT_EQ(run.exit_code, 0) << run.console;
  for (const char* file : {"out/files.txt", "out/missing.txt", "out/orphans.txt"}) {
    EXPECT_FALSE(board.ReadFile(file).empty()) << file;
  }
}

TEST(OutputGuard, TheDosFacesReportIsJudgedByTheBoardsLookup) {
  struct {
    const char* name;
    // The whole argument; the path starts after the three characters of "/R=".
    std::string report;
    // Only names the board itself would find are refused here: DATA\FILES.TXT passes, while the
    // long face refuses data/files.txt.
    bool refused;
  } cases[] = {
      {"a .DIR in small letters", "/R=data\\a.dir", true},
      {"a .DIR's shadow in a name the lookup folds", "/R=DATA\\B.DIR", true},
      {"DIRS.DAT", "/R=DATA\\DIRS.DAT", true},
      {"CHAIN.TXT", "/R=chain.txt", true},
      {"another file in the data directory", "/R=DATA\\FILES.TXT", false},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    BuildUsualBoard(board);
    const Tree before = ReadTree(board);
    RunResult run = board.Run({c.report});
    // The status cannot tell a refusal from a finished run, so the console text and the tree have
    // to.
    EXPECT_EQ(run.exit_code, 0) << c.name;  // the DOS face always ends with 0
    if (c.refused) {
      // The command text is taken in capitals, and so is the name shown.
      EXPECT_EQ(run.console, kBanner + "ERROR - Report file '" + UpperText(c.report.substr(3)) +
                                 "' is a board file!  Exiting...\r\n")
          << c.name;
      EXPECT_EQ(ReadTree(board), before) << c.name;
    } else {
      // An accepted run prints its usual output, so only the absence of the refusal is checked.
      EXPECT_EQ(run.console.find("is a board file"), std::string::npos) << c.name;
    }
  }
}

}  // namespace
}  // namespace kordelan::testing
