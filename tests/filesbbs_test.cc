// End-to-end tests of the report limited to new uploads (--new-since) and of
// FILES.BBS lines (--format=filesbbs) with the areas' extended descriptions
// from their .ext files: exact bytes of the console and the report.
#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board_fixture.h"
#include "expected_output.h"
#include "support/fault_host.h"
#include "support/scoped_time_zone.h"

namespace kordelan::testing {
namespace {

constexpr RecordFill kFill = {0x91, 0x23};
const std::string kHint = "\r\nType 'kordelan --help' for a list of the options.\r\n";
const std::string kDone = "Sorting... Updating sizes... Writing report... Done.\r\n";
// An area that lists no record is still sorted and has its sizes updated; its console line lacks
// only the "Writing report... " step.
const std::string kDoneUnlisted = "Sorting... Updating sizes... Done.\r\n";
// In a file line the name and a space take 13 columns, the size 9, then come a space, the date's 8
// and a space. The description so starts after 32 columns, and 31 blanks plus the "|" put
// continuation text right under it.
const std::string kLead(31, ' ');  // before a continuation line's "|"

// One entry of a .ext file: the name NUL padded to 13 bytes, the length as
// signed 16-bit little-endian, the text.
std::string ExtEntry(const std::string& name, const std::string& text) {
  // A name may have at most 13 characters: a longer one makes the unsigned subtraction wrap round
  // to a huge count. The 12-character names used here get one NUL.
  std::string bytes = name + std::string(13 - name.size(), '\0');
  // The low byte goes first: a text of 300 bytes (0x012C) gives 2C, then 01.
  bytes += static_cast<char>(text.size() & 0xFF);
  bytes += static_cast<char>((text.size() >> 8) & 0xFF);
  return bytes + text;
}

// Builds three areas whose upload times lie around the limit, runs the board once for each report
// format and compares whole outputs. The area with nothing new must be missing from the report,
// title included, yet still be maintained.
TEST(NewSince, ListsOnlyTheRecordsUploadedSinceTheLimitInEveryFormat) {
  // The run's clock is 2027-01-02 12:00 UTC; in EST that day began at 05:00 UTC.
  const int32_t one_day_back = 1798891200 - 86400;
  const int32_t est_midnight = 1798761600 + 5 * 3600;  // 2027-01-01 00:00 EST
  // The two limits are 7 hours apart. A number of days counts back from the moment of the run, so
  // 1 gives 2027-01-01 12:00 UTC, while a date means that day's local midnight, 05:00 UTC.
  struct {
    const char* name;
    const char* value;
    int32_t limit;
  } cases[] = {
      {"a number of days", "--new-since=1", one_day_back},
      {"a day, from its local midnight", "--new-since=2027-01-01", est_midnight},
  };
  // Must stay in scope over the runs below, which happen in this process and take the local
  // midnight from its zone. January is outside daylight time, so the offset is 5 hours.
  ScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
  for (const auto& c : cases) {
    auto build = [&](const BoardFixture& board) {
      // EARLY and EDGE carry the same date text and differ by one second in the upload time, so
      // only that number can part them; the limit itself counts as new. ANCIENT, with a time
      // before 1970, and NEWEST, with the largest 32-bit value, try the ends of the signed range.
      board.WriteBoard(
          {{"First", "A"}, {"Old only", "B"}, {"Third", "C"}},
          {{"A",
            Records({{"EARLY   .ZIP", "Just too old", "01/01/27", "SYSOP #1", 2, c.limit - 1, 7},
                     {"EDGE    .ZIP", "Right at the limit", "01/01/27", "SYSOP #1", 3, c.limit, 8},
                     {"LATER   .ZIP", "A later one", "01/02/27", "USER #2", 4, c.limit + 60, 9}},
                    kFill)},
           {"B", Records({{"ANCIENT .ARC", "Long ago", "03/15/93", "SYSOP #1", 1, -5, 10}}, kFill)},
           {"C",
            Records({{"NEWEST  .TXT", "", "01/02/27", "USER #3", 0, 2147483647, 11}}, kFill)}});
    };
    // The choice of format does not show on the console, so both runs below are held to this one
    // text.
    const std::string console = kStart + "Reading A.DIR... " + kDone + "Reading B.DIR... " +
                                kDoneUnlisted + "Reading C.DIR... " + kDone;
    {
      BoardFixture board;
      build(board);
      RunResult run = board.RunInProcess({c.value, "/R=REPORT.TXT"});
      EXPECT_EQ(WithoutClosingSummary(run.console), console) << c.name;
      EXPECT_EQ(run.exit_code, 0) << c.name;
      EXPECT_EQ(board.ReadFile("REPORT.TXT"),
                ReportBlock("First", {"EDGE    .ZIP        8  01/01/27    3 SYSOP #1",
                                      "LATER   .ZIP        9  01/02/27    4 USER #2"}) +
                    ReportBlock("Third", {"NEWEST  .TXT       11  01/02/27    0 USER #3"}))
          << c.name;
    }
    {
      BoardFixture board;
      build(board);
      RunResult run = board.RunInProcess({c.value, "--format=filesbbs", "--report=files.bbs"});
      EXPECT_EQ(WithoutClosingSummary(run.console), console) << c.name;
      // The blanks that pad a name inside the record are dropped and the column is filled after
      // the extension instead. An empty description leaves the space after the date at the line's
      // end.
      EXPECT_EQ(board.ReadFile("files.bbs"),
                "\r\n; First\r\n"
                "EDGE.ZIP             8 01/01/27 Right at the limit\r\n"
                "LATER.ZIP            9 01/02/27 A later one\r\n"
                "\r\n; Third\r\n"
                "NEWEST.TXT          11 01/02/27 \r\n")
          << c.name;
    }
  }
}

TEST(NewSince, AReportWithNoNewRecordIsEmpty) {
  for (const char* format : {"cp437", "filesbbs", "json"}) {
    BoardFixture board;
    board.WriteBoard({{"First", "A"}}, {{"A", {Record("OLD     .ZIP")}}});
    RunResult run = board.RunInProcess(
        {"--new-since=2027-01-02", std::string("--format=") + format, "--report=out"});
    EXPECT_EQ(WithoutClosingSummary(run.console), kStart + "Reading A.DIR... " + kDoneUnlisted)
        << format;
    EXPECT_EQ(run.exit_code, 0) << format;
    // JSON needs its brackets even with nothing between them to stay a readable document; the two
    // text formats write no byte at all.
    EXPECT_EQ(board.ReadFile("out"), std::string(format) == "json" ? "[\n\n]\n" : "") << format;
  }
}

// Each case must be turned down before the board is touched: exit code 2, one error line with the
// hint, and no file changed or created. The bad values sit just past a rule: 100000 is one above
// the upper limit, and 2026 is no leap year.
TEST(NewSince, MalformedValueOrNoReportIsRefused) {
  const std::string malformed =
      "ERROR - Option '--new-since' needs a number of days from 0 to 99999 or a date "
      "YYYY-MM-DD!" +
      kHint;
  struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string console;
  } cases[] = {
      {"a negative number", {"--new-since=-1", "/R=R.TXT"}, malformed},
      {"too many days", {"--new-since=100000", "/R=R.TXT"}, malformed},
      {"a day that does not exist", {"--new-since=2026-02-29", "/R=R.TXT"}, malformed},
      {"a date the other way round", {"--new-since=01/02/2027", "/R=R.TXT"}, malformed},
      {"no value",
       {"--new-since=", "/R=R.TXT"},
       "ERROR - Option '--new-since' needs a value!" + kHint},
      {"no report",
       {"--new-since=7"},
       "ERROR - Option '--new-since' needs a report: give /R=FILE or --report=FILE!" + kHint},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    // The records are out of order on purpose: a run that went on in spite of the error would sort
    // them, and the comparison of the trees would show it.
    board.WriteBoard({{"First", "A"}}, {{"A", {Record("B       .TXT"), Record("A       .TXT")}}});
    Tree before = ReadTree(board);
    RunResult run = board.RunInProcess(c.arguments);
    EXPECT_EQ(run.exit_code, 2) << c.name;
    EXPECT_EQ(run.console, c.console) << c.name;
    EXPECT_EQ(ReadTree(board), before) << c.name << ": nothing touched";
  }
}

// The board of the FILES.BBS tests: area CAFE with two records, area TWO
// with one, and the .ext files of `ext_files` (relative path -> bytes).
void BuildFilesBbsBoard(const BoardFixture& board, const Tree& ext_files) {
  // ZED stands before ABC, so a listing in the stored order would be noticed. The bytes \x82 and
  // \xB0 must reach the listing unconverted, ZED's stored date "9303/15/" must come out as
  // 03/15/93, and README has a blank extension, which is listed without a dot.
  board.WriteBoard(
      {{"Caf\x82 \xB0 Uploads", "CAFE"}, {"Second", "TWO"}},
      {{"CAFE", Records({{"ZED     .TXT", "The last \x82 file", "9303/15/", "SYSOP #1", 3, 0, 100},
                         {"ABC     .ZIP", "An archive", "03/16/93", "USER #2", 0, 0, 1234}},
                        kFill)},
       {"TWO",
        Records({{"README  .   ", "Read me first", "01/02/93", "SYSOP #1", 140, 0, 77}}, kFill)}});
  // Only ZED has a file, under a name in another case: its size goes from 100 to these 5 bytes,
  // while ABC and README keep the 1234 and 77 of their records.
  board.WriteFile("zed.txt", "12345");
  Populate(board, ext_files);
}

TEST(FilesBbs, ListsEachFileInItsColumnsWithItsExtendedDescription) {
  // The entries are not in the listing's order, so each must be found by its name. Of the two for
  // ZED the first counts, and the one for GONE, which has no record, must not appear.
  const std::string cafe = ExtEntry("ZED     .TXT", "First line\r\n\xB0 second |09line\r\n") +
                           ExtEntry("GONE    .ZIP", "Not in the area\r\n") +
                           ExtEntry("ZED     .TXT", "A doubled entry\r\n") +
                           ExtEntry("ABC     .ZIP", "diz line\n\nafter an empty one\n");
  // The last line has no line end of its own; the listing must still give it one.
  const std::string two = ExtEntry("README  .   ", "Lines of\nthe DIZ");
  const std::string head = "\r\n; Caf\x82 \xB0 Uploads\r\n";
  const std::string abc = "ABC.ZIP           1234 03/16/93 An archive\r\n";
  const std::string zed = "ZED.TXT              5 03/15/93 The last \x82 file\r\n";
  // A bare LF ends a line as well as CR LF does, and the empty line in the middle is kept as a
  // lone "|".
  const std::string abc_ext =
      kLead + "|diz line\r\n" + kLead + "|\r\n" + kLead + "|after an empty one\r\n";
  const std::string zed_ext = kLead + "|First line\r\n" + kLead + "|\xB0 second |09line\r\n";
  const std::string second = "\r\n; Second\r\nREADME              77 01/02/93 Read me first\r\n";
  const std::string readme_ext = kLead + "|Lines of\r\n" + kLead + "|the DIZ\r\n";
  // Stands in the files whose spelling must lose; none of the expected listings holds its text.
  const std::string other = ExtEntry("ZED     .TXT", "From the other spelling\r\n");
  // The case with three spellings needs a file system that tells them apart; the exact CAFE.ext
  // must win. In the torn case the added entry is 15 bytes of header and 3 of text, 18 in all, cut
  // to 17: its length promises one byte more than is there, and the entries before it must still
  // be listed.
  struct {
    const char* name;
    Tree ext_files;
    std::string listing;
  } cases[] = {
      {"no .ext files", {}, head + abc + zed + second},
      {"each area's .ext",
       {{"DATA/CAFE.ext", cafe}, {"DATA/TWO.ext", two}},
       head + abc + abc_ext + zed + zed_ext + second + readme_ext},
      {"a .ext in another case, as a DOS board's",
       {{"DATA/cafe.EXT", cafe}},
       head + abc + abc_ext + zed + zed_ext + second},
      {"the very spelling before another",
       {{"DATA/CAFE.EXT", other}, {"DATA/CAFE.ext", cafe}, {"DATA/cafe.ext", other}},
       head + abc + abc_ext + zed + zed_ext + second},
      {"a torn last entry",
       {{"DATA/CAFE.ext", cafe + ExtEntry("ABC     .ZIP", "cut").substr(0, 17)}},
       head + abc + abc_ext + zed + zed_ext + second},
      {"an empty .ext", {{"DATA/TWO.ext", ""}}, head + abc + zed + second},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    BuildFilesBbsBoard(board, c.ext_files);
    Tree before = ReadTree(board);
    RunResult run = board.RunInProcess({"--format=filesbbs", "/R=FILES.BBS"});
    EXPECT_EQ(WithoutClosingSummary(run.console),
              kStart + "Reading CAFE.DIR... " + kDone + "Reading TWO.DIR... " + kDone)
        << c.name;
    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(board.ReadFile("FILES.BBS"), c.listing) << c.name;
    for (const auto& [path, bytes] : c.ext_files) {
      EXPECT_EQ(board.ReadFile(path), bytes) << c.name << ": " << path << " only read";
    }
  }
}

// The area is "sysop" in dirs.dat but "Sysop" in dirs.json, and the title and the .ext must both
// follow the latter. The size of 300 in place of the record's 1 shows that the file was found
// through the area's own path.
TEST(FilesBbs, WwivFiveBoardsExtIsNamedAsDirsJsonSpellsTheArea) {
  BoardFixture board;
  board.WriteFile("bbs/config.json",
                  R"({"version": 1, "config": {"datadir": "data", "systemname": "Test BBS"}})");
  board.WriteFile("bbs/data/dirs.dat", AreaListBytes({{"Sysop", "sysop", "dloads/sysop/"}}));
  board.WriteFile("bbs/data/dirs.json",
                  R"({"version": 1, "dirs": [{"name": "Sysop files", "filename": "Sysop",)"
                  R"( "path": "dloads/sysop/"}]})");
  board.WriteFile(
      "bbs/data/Sysop.dir",
      DatabaseBytes(Records({{"UTIL    .ZIP", "Utilities", "01/01/27", "", 0, 0, 1}}, kFill)));
  board.WriteFile("bbs/dloads/sysop/util.zip", std::string(300, 'u'));
  board.WriteFile("bbs/data/Sysop.ext", ExtEntry("UTIL    .ZIP", "From FILE_ID.DIZ\n"));
  // A decoy: matching the name without regard to case could pick this file, and its text would
  // then show in the listing.
  board.WriteFile("bbs/data/SYSOP.EXT", ExtEntry("UTIL    .ZIP", "Not the board's\n"));

  RunResult run = board.RunInProcess({"--board=bbs", "--format=filesbbs", "--report=files.bbs"});

  EXPECT_EQ(run.exit_code, 0) << run.console;
  EXPECT_EQ(board.ReadFile("files.bbs"),
            "\r\n; Sysop files\r\n"
            "UTIL.ZIP           300 01/01/27 Utilities\r\n" +
                kLead + "|From FILE_ID.DIZ\r\n");
}

TEST(FilesBbs, AnExtThatCannotBeReadEndsTheRunOrSkipsItsArea) {
  const std::string sorted = "ABC     .ZIP";
  const std::string as_built = "ZED     .TXT";
  struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string console;
    int exit_code;
    std::string listing;
    std::string first_record;  // of DATA/CAFE.DIR after the run
  } cases[] = {
      {"the run ends once the area is written",
       {"--format=filesbbs", "/R=FILES.BBS"},
       kStart + "Reading CAFE.DIR... Sorting... Updating sizes... " +
           UnrecoverableOn(75, "DATA\\CAFE.ext", "not a regular file"),
       1,
       "",
       sorted},
      {"with --keep-going the area is skipped before it is written",
       {"--format=filesbbs", "/R=FILES.BBS", "--keep-going"},
       kStart +
           "Reading CAFE.DIR... Sorting... "
           "ERROR #75 (Path/File access error), DATA\\CAFE.DIR unchanged: area skipped.\r\n"
           "Reading TWO.DIR... " +
           kDone + "Areas done: 1, skipped: 1. Records whose file was missing: 1.\r\n",
       1,
       "\r\n; Second\r\nREADME              77 01/02/93 Read me first\r\n",
       as_built},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    // A directory in the place of the .ext gives the "not a regular file" error without any
    // injected fault.
    BuildFilesBbsBoard(board, {{"DATA/CAFE.ext", kDirectory}});
    RunResult run = board.RunInProcess(c.arguments);
    EXPECT_EQ(WithoutClosingSummary(run.console), c.console) << c.name;
    EXPECT_EQ(run.exit_code, c.exit_code) << c.name;
    EXPECT_EQ(board.ReadFile("FILES.BBS"), c.listing) << c.name;
    // CAFE has just two records, so the first one tells whether the sorted order reached the disk.
    EXPECT_EQ(FileName(RecordsOf(board.ReadFile("DATA/CAFE.DIR"))[0]), c.first_record) << c.name;
  }
}

// The FILES.BBS `text` with the size column of each file line blanked: a
// size lookup that failed keeps the size the record had.
std::string WithoutSizes(std::string text) {
  size_t line = 0;
  while (line < text.size()) {
    const size_t end = text.find('\n', line);
    // Titles, the blank line before them and continuation lines start with one of these characters
    // and have no size column.
    const bool file_line = text[line] != ';' && text[line] != '\r' && text[line] != ' ';
    // The size fills columns 13 to 21, counted from 0. Nine characters give way to nine blanks, so
    // the length stays the same and `end` remains valid. A line cut off before column 22 is left
    // alone.
    if (file_line && line + 22 <= text.size()) text.replace(line + 13, 9, 9, ' ');
    if (end == std::string::npos) break;
    line = end + 1;
  }
  return text;
}

// True iff `report` is some of the area parts of the FILES.BBS `listing`,
// each whole and in its order, sizes aside: what a run that skipped areas
// or kept sizes it could not refresh lists.
bool IsPartsOf(const std::string& report_text, const std::string& listing_text) {
  const std::string report = WithoutSizes(report_text);
  const std::string listing = WithoutSizes(listing_text);
  const std::string start = "\r\n; ";
  // Cuts a text before each area title. The search starts at `at + 1` so that a part does not find
  // its own opening again; an empty text gives no parts.
  auto parts = [&](const std::string& text) {
    std::vector<std::string> found;
    for (size_t at = 0; at < text.size();) {
      size_t next = text.find(start, at + 1);
      if (next == std::string::npos) next = text.size();
      found.push_back(text.substr(at, next - at));
      at = next;
    }
    return found;
  };
  const std::vector<std::string> all = parts(listing);
  // Moves only forward through the listing, so parts out of order or doubled find no match. A
  // report with just the second area passes over the first part and matches the next.
  size_t next = 0;
  for (const std::string& part : parts(report)) {
    while (next < all.size() && all[next] != part) ++next;
    // A part that was cut short equals no whole part and ends up here.
    if (next == all.size()) return false;
    ++next;
  }
  // An empty report passes, as zero parts: the run may have ended before it listed an area.
  return report.empty() || report.compare(0, start.size(), start) == 0;
}

// Repeats the run with its n-th host call failing, for each n and three errors. Whatever fails,
// the records and the .ext files must survive; exit code 0 is allowed only with the complete
// listing, and any other code only with the old report or whole area parts.
TEST(FilesBbs, AFailingHostCallKeepsEveryRecordAndNeverEndsWellWithoutTheExtendedText) {
  const Tree ext_files = {{"DATA/CAFE.ext", ExtEntry("ZED     .TXT", "First line\r\n") +
                                                ExtEntry("ABC     .ZIP", "diz\n")},
                          {"DATA/TWO.ext", ExtEntry("README  .   ", "Lines of\nthe DIZ")}};
  auto build = [&](const BoardFixture& board) {
    BuildFilesBbsBoard(board, ext_files);
    // An older report makes it possible to tell a run that failed before touching the report from
    // one that had begun to write it.
    board.WriteFile("files.bbs", "yesterday's listing\r\n");
  };
  const std::vector<std::string> arguments = {"--format=filesbbs", "--report=files.bbs"};
  BoardFixture clean;
  build(clean);
  CountedRun expected = clean.RunCountingCalls(arguments, kAllHostCalls);
  ASSERT_EQ(expected.run.exit_code, 0) << expected.run.console;
  const std::string listing = clean.ReadFile("files.bbs");
  // Without extended text in the fault-free listing, the comparisons below would prove nothing
  // about it.
  ASSERT_NE(listing.find("|the DIZ"), std::string::npos);
  const std::vector<std::string> databases = {"DATA/CAFE.DIR", "DATA/TWO.DIR"};
  int swept = 0;
  for (int error : {EIO, EACCES, ENOMEM}) {
    for (uint64_t n = 1; n <= expected.calls; ++n) {
      BoardFixture board;
      build(board);
      // Taken after the build and before the run; the databases and the old report are compared
      // with it.
      const Tree before = ReadTree(board);
      FaultHost host;
      host.Arm(kAllHostCalls, n, error);
      RunResult run = board.RunInProcess(arguments, &host);
      // A run that ended before its n-th call met no fault, and there is nothing to gain from a
      // higher n with this error.
      if (!host.fired()) break;
      ++swept;
      const std::string context =
          "errno " + std::to_string(error) + " at call " + std::to_string(n);
      for (const std::string& database : databases) {
        const std::string now = board.ReadFile(database);
        ASSERT_EQ(now.size(), before.at(database).size()) << context << " " << database;
        // Sizes are left out because a failed lookup keeps the old size, and the order because the
        // run may end before or after the sort is written.
        EXPECT_EQ(RecordSetWithoutSizes(now), RecordSetWithoutSizes(before.at(database)))
            << context << " " << database << ": records lost or doubled";
      }
      for (const auto& [path, bytes] : ext_files) EXPECT_EQ(board.ReadFile(path), bytes) << context;
      const std::string report = board.ReadFile("files.bbs");
      if (run.exit_code == 0) {
        // Compared in full, sizes included, so a run that had to keep a stale size may not report
        // success either.
        EXPECT_EQ(report, listing) << context << ": a run that ends well lists it all";
      } else if (report != before.at("files.bbs")) {
        EXPECT_TRUE(IsPartsOf(report, listing)) << context << "\n" << report;
      }
    }
  }
  // Guards against a sweep that stops early and passes without checking much: with three errors,
  // more than 100 runs means over 33 failing calls for each on average.
  EXPECT_GT(swept, 100);
}

}  // namespace
}  // namespace kordelan::testing
