// End-to-end tests of the listing report: the block written for each
// processed area, its fixed columns, the records it shows after a sort and a
// size update, and what a failure leaves in it.
#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board_fixture.h"
#include "expected_output.h"
#include "support/fault_host.h"

namespace kordelan::testing {
namespace {

// Neighbouring records differ in the bytes no text covers as well.
constexpr RecordFill kFill = {0x91, 0x23};

// The row order and the refreshed size depend on each other: EXAMPLE is loaded sixth and must come
// out first with the size of its own file. A size written to the row at the old position would
// show up in one of the FILE rows.
TEST(Report, BlockOfTwelveFilesIsLaidOutByteForByte) {
  // Load order: FILE01 to FILE05, EXAMPLE, FILE06 to FILE11; sorted by name
  // EXAMPLE comes first, and its size is refreshed from EXAMPLE.ZIP.
  std::vector<FileEntry> entries;
  // The number is padded to two digits, so that the order by name is also the order by number;
  // without it FILE10 would sort before FILE2. Each name has 12 bytes, such as "FILE01  .TXT":
  // eight for the padded base name, then the dot and the extension.
  for (int k = 1; k <= 11; ++k) {
    std::string number = (k < 10 ? "0" : "") + std::to_string(k);
    entries.push_back({"FILE" + number + "  .TXT", "a file", "01/02/93", "SYSOP", 0, k, 2048});
  }
  entries.insert(entries.begin() + 5,
                 FileEntry{"EXAMPLE .ZIP", "an example", "03/15/93", "SOME USER #12", 7, 99, 100});
  BoardFixture board;
  board.WriteBoard({{"General Uploads", "GENERAL"}}, {{"GENERAL", Records(entries, kFill)}});
  // This is the one listed file that exists. Its 512 bytes replace the stored 100, while the
  // eleven others are not found and keep their 2048.
  board.WriteFile("EXAMPLE.ZIP", std::string(512, 'e'));

  RunResult run = board.Run({"/R=REPORT.TXT"});

  // The title of 15 bytes is padded to 45, then "Files: " and the count in three columns bring the
  // line to 55 bytes.
  std::string expected = BlockHead("General Uploads                              Files:  12") +
                         "EXAMPLE .ZIP      512  03/15/93    7 SOME USER #12\r\n";
  for (const char* number : {"01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11"}) {
    expected += std::string("FILE") + number + "  .TXT     2048  01/02/93    0 SYSOP\r\n";
  }
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(
      run.console,
      kStart + "Reading GENERAL.DIR... Sorting... Updating sizes... Writing report... Done.\r\n");
  EXPECT_EQ(board.ReadFile("REPORT.TXT"), expected);
}

// The title takes 45 columns, "Files: " takes 7 and the count 3, right-aligned, which makes 55. A
// title of 40 bytes still leaves five blanks, and an empty one gives 45 of them.
TEST(Report, TitleLineIsFiftyFiveBytes) {
  struct {
    const char* name;
    std::string title;
    int files;
    std::string line;
  } cases[] = {
      {"title of 40 bytes", std::string(40, 'T'), 5, std::string(40, 'T') + "     Files:   5"},
      {"empty title", "", 1, std::string(45, ' ') + "Files:   1"},
      {"largest count", "Full", 910, "Full" + std::string(41, ' ') + "Files: 910"},
  };
  for (const auto& c : cases) {
    // The records of a case are identical, which makes each row the same length. The size check at
    // the end can then multiply one row by the count instead of spelling out the report.
    std::vector<FileRecord> records(c.files, MakeRecord({"SAME    .TXT", "", "01/01/93", "SYSOP"}));
    BoardFixture board;
    board.WriteBoard({{c.title, "A"}}, {{"A", records}});

    // Leaving out the sort and the size update keeps the stored sizes and drops both steps from
    // the console line.
    RunResult run = board.Run({"/NOSORT", "/NOSIZE", "/R=REPORT.TXT"});

    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(run.console, kStart + "Reading A.DIR... Writing report... Done.\r\n") << c.name;
    std::string report = board.ReadFile("REPORT.TXT");
    EXPECT_EQ(report.substr(0, 80 + 57), kDoubleRule + c.line + "\r\n") << c.name;
    // The 3 * 80 covers the two single rules and the column titles between them. A row is 44
    // bytes, so 910 files give 80 + 57 + 240 + 910 * 44 = 40417 bytes. The exact total also shows
    // that nothing follows the last row.
    EXPECT_EQ(report.size(),
              80 + 57 + 3 * 80 +
                  c.files * std::string("SAME    .TXT        0  01/01/93    0 SYSOP\r\n").size())
        << c.name;
  }
}

// A number wider than its column is not cut but pushes the rest of the line to the right. The
// count has no blank of its own in front, so 12345 touches the date as "03/15/9312345", and -12345
// makes the line one byte longer. The name column ends in a blank, so a size of nine digits still
// stands apart from a name of 12 bytes.
TEST(Report, ColumnsKeepTheirWidthsAndLongNumbersWidenTheLine) {
  struct {
    const char* name;
    FileEntry entry;
    // The expected lines are written as one literal per column, so that the widths can be counted.
    // The split after "\x82" is needed for another reason: the A that follows is a hex digit and
    // would be read as part of the escape. A date ending in a slash is shown as its last six bytes
    // followed by its first two, which turns "9303/15/" into "03/15/93" and "1/" into "1/1/".
    std::string line;
  } cases[] = {
      // clang-format off
      // Each line: name (13), size (8), date (10), count (5), a blank, uploader.
      {"name of 12 bytes", {"ABCDEFGH.XYZ", "", "03/15/93", "U", 2, 0, 1},
       "ABCDEFGH.XYZ " "       1" "  03/15/93" "    2" " " "U\r\n"},
      {"empty name", {"", "", "03/15/93", "U", 2, 0, 1},
       "             " "       1" "  03/15/93" "    2" " " "U\r\n"},
      {"size 0", {"A       .ZIP", "", "03/15/93", "U", 2, 0, 0},
       "A       .ZIP " "       0" "  03/15/93" "    2" " " "U\r\n"},
      {"size -1", {"A       .ZIP", "", "03/15/93", "U", 2, 0, -1},
       "A       .ZIP " "      -1" "  03/15/93" "    2" " " "U\r\n"},
      {"size of 8 digits fills its column", {"A       .ZIP", "", "03/15/93", "U", 2, 0, 12345678},
       "A       .ZIP " "12345678" "  03/15/93" "    2" " " "U\r\n"},
      {"size of 9 digits is shown whole", {"A       .ZIP", "", "03/15/93", "U", 2, 0, 123456789},
       "A       .ZIP " "123456789" "  03/15/93" "    2" " " "U\r\n"},
      {"negative size of 8 digits is shown whole", {"A       .ZIP", "", "03/15/93", "U", 2, 0, -12345678},
       "A       .ZIP " "-12345678" "  03/15/93" "    2" " " "U\r\n"},
      {"count of 5 digits fills its column", {"A       .ZIP", "", "03/15/93", "U", 12345, 0, 1},
       "A       .ZIP " "       1" "  03/15/93" "12345" " " "U\r\n"},
      {"negative count", {"A       .ZIP", "", "03/15/93", "U", -1234, 0, 1},
       "A       .ZIP " "       1" "  03/15/93" "-1234" " " "U\r\n"},
      {"negative count of 5 digits is shown whole", {"A       .ZIP", "", "03/15/93", "U", -12345, 0, 1},
       "A       .ZIP " "       1" "  03/15/93" "-12345" " " "U\r\n"},
      {"count with its top bit set", {"A       .ZIP", "", "03/15/93", "U", -32768, 0, 1},
       "A       .ZIP " "       1" "  03/15/93" "-32768" " " "U\r\n"},
      {"both numbers too long", {"A       .ZIP", "", "03/15/93", "U", -12345, 0, 123456789},
       "A       .ZIP " "123456789" "  03/15/93" "-12345" " " "U\r\n"},
      {"date ending in a slash is rotated", {"A       .ZIP", "", "9303/15/", "U", 2, 0, 1},
       "A       .ZIP " "       1" "  03/15/93" "    2" " " "U\r\n"},
      {"short date ending in a slash", {"A       .ZIP", "", "1/", "U", 2, 0, 1},
       "A       .ZIP " "       1" "      1/1/" "    2" " " "U\r\n"},
      {"empty date", {"A       .ZIP", "", "", "U", 2, 0, 1},
       "A       .ZIP " "       1" "          " "    2" " " "U\r\n"},
      {"empty uploader", {"A       .ZIP", "", "03/15/93", "", 2, 0, 1},
       "A       .ZIP " "       1" "  03/15/93" "    2" " " "\r\n"},
      {"uploader of 45 bytes and bytes above 0x7F",
       {"\x82" "A      .ZIP", "", "03/15/93", "\xFF" + std::string(44, 'w'), 2, 0, 1},
       "\x82" "A      .ZIP " "       1" "  03/15/93" "    2" " " "\xFF" + std::string(44, 'w') + "\r\n"},
      // clang-format on
  };
  for (const auto& c : cases) {
    BoardFixture board;
    // One record for each case keeps the expected report to the block head and the single line
    // under test.
    board.WriteBoard({{"Edges", "A"}}, {{"A", Records({c.entry}, kFill)}});

    RunResult run = board.Run({"/NOSORT", "/NOSIZE", "/R=REPORT.TXT"});

    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(run.console, kStart + "Reading A.DIR... Writing report... Done.\r\n") << c.name;
    EXPECT_EQ(board.ReadFile("REPORT.TXT"),
              BlockHead("Edges                                        Files:   1") + c.line)
        << c.name;
  }
}

TEST(Report, ShowsTheOrderAndSizesTheDatabaseHoldsAfterTheRun) {
  // CHARLIE.TXT has 300 bytes, BRAVO.TXT none, ALPHA.TXT is missing.
  std::vector<FileEntry> stored = {
      {"CHARLIE .TXT", "third", "01/02/93", "SYSOP", 4, 3, 1},
      {"ALPHA   .TXT", "first", "01/02/93", "SYSOP", 4, 1, 2},
      {"BRAVO   .TXT", "second", "01/02/93", "SYSOP", 4, 2, 3},
  };
  // The copy gets the sizes that an update finds. BRAVO.TXT exists but is empty, so its size
  // becomes 0, while ALPHA.TXT does not exist and keeps its 2. An empty file and a missing one
  // must not be treated alike.
  std::vector<FileEntry> fresh = stored;
  fresh[0].size = 300;
  fresh[2].size = 0;
  const std::string charlie_stored = "CHARLIE .TXT        1  01/02/93    4 SYSOP\r\n";
  const std::string charlie_fresh = "CHARLIE .TXT      300  01/02/93    4 SYSOP\r\n";
  const std::string alpha = "ALPHA   .TXT        2  01/02/93    4 SYSOP\r\n";
  const std::string bravo_stored = "BRAVO   .TXT        3  01/02/93    4 SYSOP\r\n";
  const std::string bravo_fresh = "BRAVO   .TXT        0  01/02/93    4 SYSOP\r\n";
  // The records are built in load order before any sorting. The cases then rearrange these same
  // records, for example {before[1], before[2], before[0]}, so the comparison proves that a sort
  // moves whole records and not just the fields the report shows.
  std::vector<FileRecord> before = Records(stored, kFill);
  std::vector<FileRecord> after = Records(fresh, kFill);
  struct {
    const char* name;
    std::vector<std::string> args;
    std::string console;
    std::string lines;
    std::vector<FileRecord> database;
  } cases[] = {
      {"no sort, no size update",
       {"/NOSORT", "/NOSIZE", "/R=REPORT.TXT"},
       "Reading A.DIR... Writing report... Done.\r\n",
       charlie_stored + alpha + bravo_stored,
       before},
      {"size update only",
       {"/NOSORT", "/R=REPORT.TXT"},
       "Reading A.DIR... Updating sizes... Writing report... Done.\r\n",
       charlie_fresh + alpha + bravo_fresh,
       after},
      {"sort only",
       {"/NOSIZE", "/R=REPORT.TXT"},
       "Reading A.DIR... Sorting... Writing report... Done.\r\n",
       alpha + bravo_stored + charlie_stored,
       {before[1], before[2], before[0]}},
      {"sort and size update",
       {"/R=REPORT.TXT"},
       "Reading A.DIR... Sorting... Updating sizes... Writing report... Done.\r\n",
       alpha + bravo_fresh + charlie_fresh,
       {after[1], after[2], after[0]}},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    board.WriteBoard({{"Mixed", "A"}}, {{"A", before}});
    board.WriteFile("CHARLIE.TXT", std::string(300, 'c'));
    board.WriteFile("BRAVO.TXT", "");

    RunResult run = board.Run(c.args);

    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(run.console, kStart + c.console) << c.name;
    // The report and the database are checked from the same run. A report written before the sort
    // or the size update would agree with the stored records but not with these lines.
    EXPECT_EQ(board.ReadFile("REPORT.TXT"),
              BlockHead("Mixed                                        Files:   3") + c.lines)
        << c.name;
    EXPECT_EQ(board.ReadFile("DATA/A.DIR"), DatabaseBytes(c.database)) << c.name;
  }
}

// The second block starts with its own head right after the last row of the first, with no blank
// line or page break between them. The report is thus continued for the second area and not
// emptied again.
TEST(Report, TwoAreasGiveTwoBlocksBackToBack) {
  BoardFixture board;
  board.WriteBoard({{"First Area", "A"}, {"Second Area", "B"}},
                   {{"A", Records({{"ONE     .TXT", "", "01/01/91", "ANN", 1, 0, 11}}, kFill)},
                    {"B", Records({{"TWO     .TXT", "", "02/02/92", "BOB", 2, 0, 22}}, kFill)}});

  RunResult run = board.Run({"/R=REPORT.TXT"});

  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.console,
            kStart +
                "Reading A.DIR... Sorting... Updating sizes... Writing report... Done.\r\n"
                "Reading B.DIR... Sorting... Updating sizes... Writing report... Done.\r\n");
  EXPECT_EQ(board.ReadFile("REPORT.TXT"),
            BlockHead("First Area                                   Files:   1") +
                "ONE     .TXT       11  01/01/91    1 ANN\r\n" +
                BlockHead("Second Area                                  Files:   1") +
                "TWO     .TXT       22  02/02/92    2 BOB\r\n");
}

TEST(Report, RunWhereNoAreaIsListedLeavesTheReportEmpty) {
  BoardFixture board;
  // No database comes from WriteBoard here, so the three areas fail in three ways: a header
  // without records, a header followed by a single stray byte, and no file at all. The run goes on
  // from one to the next and still ends with exit code 0.
  board.WriteBoard({{"Header only", "A"}, {"Cut short", "B"}, {"Missing", "C"}}, {});
  board.WriteFile("DATA/A.DIR", DatabaseHeaderBytes());
  board.WriteFile("DATA/B.DIR", DatabaseHeaderBytes() + "x");
  board.WriteFile("REPORT.TXT", "an old listing\r\n");

  RunResult run = board.Run({"/R=REPORT.TXT"});

  EXPECT_EQ(run.exit_code, 0);
  // The bell byte is a literal of its own because the E of ERROR is a hex digit and would
  // otherwise be taken into the escape.
  EXPECT_EQ(run.console,
            kStart + "ERROR - No files in database A.DIR!\r\n" +
                "\x07"
                "ERROR - Structure for B.DIR seems to be modified and/or incompatible!\r\n" +
                "ERROR - Unable to open C.DIR!\r\n");
  // The old listing must be gone even though no block was written: the report is emptied when it
  // is opened, not when the first area is listed.
  EXPECT_TRUE(board.Exists("REPORT.TXT"));
  EXPECT_EQ(board.ReadFile("REPORT.TXT"), "");
}

TEST(Report, UploaderWithoutNulEndsTheReportAfterItsFirst37Characters) {
  BoardFixture board;
  // The uploader of 46 bytes leaves no room for the NUL that ends a text; the column test above
  // shows that 45 bytes still work.
  board.WriteBoard({{"Broken", "A"}},
                   {{"A", Records({{"FIRST   .TXT", "", "01/01/93", "SYSOP", 1, 0, 1},
                                   {"SECOND  .TXT", "", "02/02/93", std::string(46, 'U'), 2, 0, 2},
                                   {"THIRD   .TXT", "", "03/03/93", "SYSOP", 3, 0, 3}},
                                  kFill)}});

  // With the sort and the size update left out, the report is the step in which the bad uploader
  // is first needed.
  RunResult run = board.Run({"/NOSORT", "/NOSIZE", "/R=REPORT.TXT"});

  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.console, kStart + "Reading A.DIR... Writing report... " + Unrecoverable(5));
  // The broken line holds what comes before the uploader: 13 + 8 + 10 + 5 + 1 = 37 bytes, without
  // a line end. The text written up to the error reaches the file, and the third record does not.
  EXPECT_EQ(board.ReadFile("REPORT.TXT"),
            BlockHead("Broken                                       Files:   3") +
                "FIRST   .TXT        1  01/01/93    1 SYSOP\r\n"
                "SECOND  .TXT        2  02/02/93    2 ");
}

// The console tells when the error came. A block that stays in the buffer gets its "Done." and
// fails at the end of the run, while a larger one fails in the middle of "Writing report...".
TEST(Report, FullDiskUnderTheReportStopsTheRun) {
  std::vector<FileEntry> many;
  // The head of a block is 377 bytes and each row here is 44. Twelve rows make 905 bytes, against
  // 421 for the block of one file, and the buffer's size has to lie between the two for the cases
  // to differ. Keep that in mind when changing the buffer or the layout.
  for (int k = 0; k < 12; ++k) many.push_back({"MANY    .TXT", "", "01/01/93", "SYSOP", 1, 0, 1});
  struct {
    const char* name;
    std::vector<FileEntry> entries;
    std::string console;
  } cases[] = {
      {"block that fits the buffer fails as the run ends",
       {{"ONE     .TXT", "", "01/01/93", "SYSOP", 1, 0, 1}},
       "Reading A.DIR... Writing report... Done.\r\n" + Unrecoverable(61)},
      {"block larger than the buffer fails while it is written", many,
       "Reading A.DIR... Writing report... " + Unrecoverable(61)},
  };
  for (const auto& c : cases) {
    std::vector<FileRecord> records = Records(c.entries, kFill);
    BoardFixture board;
    board.WriteBoard({{"Full", "A"}}, {{"A", records}});
    FaultHost host;
    host.Arm(static_cast<unsigned>(HostCall::Write), 1, ENOSPC, false, true);

    // The program runs inside the test's process here, because the host that injects the failure
    // is an object of this process.
    RunResult run = board.RunInProcess({"/NOSORT", "/NOSIZE", "/R=REPORT.TXT"}, &host);

    EXPECT_EQ(run.exit_code, 0) << c.name;
    // Without this check a case could pass, or fail for the wrong reason, although the failing
    // write was never reached.
    EXPECT_TRUE(host.fired()) << c.name;
    EXPECT_EQ(run.console, kStart + c.console) << c.name;
    // Neither a sort nor a size update was asked for, so the database must still hold the records
    // it started with.
    EXPECT_EQ(board.ReadFile("DATA/A.DIR"), DatabaseBytes(records)) << c.name;
  }
}

}  // namespace
}  // namespace kordelan::testing
