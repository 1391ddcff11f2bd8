// The long face's report replaces yesterday's file only when the run
// reached its end; a failed run keeps it, and no temporary file is left.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "expected_output.h"

namespace kordelan::testing {
namespace {

const std::string kYesterday = "yesterday's listing, published";
// Comes after the message of the error itself, so it is the last line on the console of a failed
// run.
const std::string kNotReplaced = "Report not replaced: the run did not finish.\r\n";

// The names in `directory` that a run's temporary report file goes by.
std::vector<std::string> Temporaries(const BoardFixture& board, const std::string& directory) {
  // Looks in this one directory and not below it. The order of the names is whatever the iterator
  // gives, so callers compare lists of at most one name.
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(board.Path(directory))) {
    const std::string name = entry.path().filename().string();
    if (name.find(".kordelan-") != std::string::npos) found.push_back(name);
  }
  return found;
}

void BuildPublishedBoard(const BoardFixture& board) {
  BuildUsualBoard(board);
  board.MakeDirectory("www");
  board.WriteFile("www/files.txt", kYesterday);
}

// One row fails on DIRS.DAT itself and the other inside an area, once the run is under way. Both
// must leave the old listing byte for byte and no temporary file beside it.
TEST(ReportReplacement, AFailedRunKeepsYesterdaysListing) {
  struct {
    const char* name;
    void (*spoil)(const BoardFixture&);
    std::string console_end;
  } cases[] = {
      {"a DIRS.DAT one byte too long",
       [](const BoardFixture& board) {
         board.WriteFile("DATA/DIRS.DAT", board.ReadFile("DATA/DIRS.DAT") + "x");
       },
       "ERROR - DIRS.DAT structure has been modified or is incompatible!\r\n"
       "Unable to proceed.  Exiting...\r\n" +
           kNotReplaced},
      {"an unrecoverable error in an area",
       [](const BoardFixture& board) {
         // Fills all of the name field, terminator included, which brings about error 5 when the
         // area is handled.
         FileRecord broken = Record("BROKEN  .ZIP");
         for (size_t i = kFileNameOffset; i < kFileNameOffset + kFileNameWidth; ++i) {
           broken[i] = 'N';
         }
         board.WriteFile("DATA/b.DIR", DatabaseBytes({broken, Record("CHESS   .ZIP")}));
       },
       Unrecoverable(5) + kNotReplaced},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    BuildPublishedBoard(board);
    c.spoil(board);
    RunResult run = board.Run({"--report=www/files.txt"});
    EXPECT_TRUE(run.console.ends_with(c.console_end)) << c.name << "\n" << run.console;
    // The comparison adds one when the message speaks of DIRS.DAT: that row expects 1 + 1 = 2, the
    // other 1 + 0 = 1.
    EXPECT_EQ(run.exit_code, 1 + (c.console_end.find("DIRS.DAT") != std::string::npos)) << c.name;
    EXPECT_EQ(board.ReadFile("www/files.txt"), kYesterday) << c.name;
    EXPECT_TRUE(Temporaries(board, "www").empty()) << c.name;
  }
}

TEST(ReportReplacement, AFinishedRunReplacesItKeepingItsModeAndALinkToIt) {
  BoardFixture board;
  BuildPublishedBoard(board);
  ::chmod(board.Path("www/files.txt").c_str(), 0640);
  ::symlink("www/files.txt", board.Path("published.txt").c_str());
  // What a killed run left beside it, and a file that only looks like one.
  board.WriteFile("www/.files.txt.kordelan-AbC123", "stale");
  // The temporary name carries the name of its target, so the run may clear away the stale file of
  // files.txt but must leave this one, which belongs to other.txt.
  board.WriteFile("www/.other.txt.kordelan-AbC123", "another target's");
  // The report is given by the link's name, so the file to replace lies in www and not beside the
  // link.
  RunResult run = board.Run({"--report=published.txt"});
  EXPECT_EQ(run.exit_code, 0) << run.console;
  const std::string listing = board.ReadFile("www/files.txt");
  EXPECT_NE(listing.find("Uploads"), std::string::npos);
  struct stat info;
  // Uses lstat because stat would follow the link and could not tell it from a regular file that
  // had been renamed over it.
  ASSERT_EQ(::lstat(board.Path("published.txt").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link stays a link";
  ASSERT_EQ(::stat(board.Path("www/files.txt").c_str(), &info), 0);
  // Masks off the file type bits. A new file that did not take over the old one's mode would
  // hardly have 0640.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // Covers three things at once: the stale file is gone, the other target's is kept, and this run
  // left nothing of its own.
  EXPECT_EQ(Temporaries(board, "www"), std::vector<std::string>{".other.txt.kordelan-AbC123"});
}

// The report path is also an upload listed in sysop.DIR. The upload must survive even though the
// user named it as the report, and the finished listing is not thrown away: it stays under its
// temporary name, which the message tells.
TEST(ReportReplacement, ATargetThatARecordNamesIsNeverReplaced) {
  const std::string upload(123456, 'w');
  BoardFixture board;
  BuildWwiv5Board(board);
  board.WriteFile("dloads/sysop/util.zip", upload);
  RunResult run =
      board.Run({"--data-dir=data", "--area-paths", "--dry-run", "--report=dloads/sysop/util.zip"});
  EXPECT_EQ(run.exit_code, 1) << run.console;
  EXPECT_EQ(board.ReadFile("dloads/sysop/util.zip"), upload);
  std::vector<std::string> kept = Temporaries(board, "dloads/sysop");
  // Must stop the test on failure, since kept[0] is read next. The name differs from run to run,
  // so the expected message is built from what is found on disk.
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(
      run.console.ends_with("ERROR - Report file 'dloads/sysop/util.zip' is a file that "
                            "sysop.DIR names; the listing is kept as 'dloads/sysop/" +
                            kept[0] + "'.\r\n"))
      << run.console;
}

// An output that cannot be opened says which and why, in plain words, and
// the run's status says so.
TEST(ReportReplacement, AnOutputThatCannotBeOpenedSaysWhy) {
  // Longer than the 255 bytes that common Linux file systems allow for one name.
  const std::string long_name(300, 'n');
  // A report that cannot be opened ends the run with status 2. The missing list gives 1, and its
  // message lacks "Exiting...".
  struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string console_end;
    int status;
  } cases[] = {
      {"a report directory that does not exist",
       {"--report=none/files.txt"},
       "ERROR - Unable to open report file 'none/files.txt' for output: no such directory!  "
       "Exiting...\r\n",
       2},
      {"a report name too long",
       {"--report=www/" + long_name},
       "ERROR - Unable to open report file 'www/" + long_name +
           "' for output: name too long!  Exiting...\r\n",
       2},
      {"a report that is a directory",
       {"--report=www"},
       "ERROR - Unable to open report file 'www' for output: is a directory!  Exiting...\r\n",
       2},
      {"a report that is no regular file",
       {"--report=/dev/null"},
       "ERROR - Unable to open report file '/dev/null' for output: not a regular file!  "
       "Exiting...\r\n",
       2},
      {"a missing list in a directory that does not exist",
       {"--missing=none/missing.txt"},
       "ERROR - Unable to open missing list 'none/missing.txt': no such directory!\r\n",
       1},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    BuildPublishedBoard(board);
    RunResult run = board.Run(c.arguments);
    // The closing summary is taken off first, so that the error message can be compared as the end
    // of the console in every row.
    EXPECT_TRUE(WithoutClosingSummary(run.console).ends_with(c.console_end)) << c.name << "\n"
                                                                             << run.console;
    EXPECT_EQ(run.exit_code, c.status) << c.name;
  }
}

}  // namespace
}  // namespace kordelan::testing
