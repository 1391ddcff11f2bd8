// --dry-run: the whole run in memory. On every board it leaves each file as
// it was, byte for byte; each area's line says what the real run changes,
// which a real run on a copy of the board shows byte for byte.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "boarddata/journal_entry.h"
#include "expected_output.h"

namespace kordelan::testing {
namespace {

using Builder = void (*)(const BoardFixture&);

// The .DIR files of a board, by path.
std::map<std::string, std::string> Databases(const BoardFixture& board) {
  std::map<std::string, std::string> databases;
  for (const auto& [path, content] : ReadTree(board)) {
    std::string upper = path;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.size() > 4 && upper.substr(upper.size() - 4) == ".DIR") databases[path] = content;
  }
  return databases;
}

// What a byte diff of one .DIR before and after a real run shows: the
// record positions whose bytes before the size field differ, and the
// records whose size field changed; both added to `*moved_in_all` and
// `*resized_in_all`.
std::string Changes(const std::string& before, const std::string& after, int* moved_in_all,
                    int* resized_in_all) {
  int moved = 0;
  int resized = 0;
  for (size_t at = kFileRecordSize; at + kFileRecordSize <= after.size(); at += kFileRecordSize) {
    std::string now = after.substr(at, kFileRecordSize);
    if (before.compare(at, kFileSizeOffset, now, 0, kFileSizeOffset) != 0) ++moved;
    for (size_t was = kFileRecordSize; was + kFileRecordSize <= before.size();
         was += kFileRecordSize) {
      if (before.compare(was, kFileSizeOffset, now, 0, kFileSizeOffset) != 0) continue;
      if (before.compare(was + kFileSizeOffset, 4, now, kFileSizeOffset, 4) != 0) ++resized;
      break;
    }
  }
  *moved_in_all += moved;
  *resized_in_all += resized;
  return std::to_string(moved) + " records would move, " + std::to_string(resized) +
         " sizes would change.";
}

TEST(DryRun, LeavesEveryFileAndSaysWhatTheRealRunChanges) {
  struct {
    const char* name;
    Builder build;
    std::vector<std::string> arguments;
    std::vector<std::string> area_files;  // in the order the run reaches them
  } cases[] = {
      {"sort and sizes", BuildUsualBoard, {}, {"DATA/A.DIR", "DATA/b.DIR"}},
      {"sizes only", BuildUsualBoard, {"/NOSORT"}, {"DATA/A.DIR", "DATA/b.DIR"}},
      {"reverse by description", BuildUsualBoard, {"/M=D", "/B"}, {"DATA/A.DIR", "DATA/b.DIR"}},
      {"sort only", BuildUsualBoard, {"/NOSIZE"}, {"DATA/A.DIR", "DATA/b.DIR"}},
      {"a WWIV 5 board", BuildWwiv5Board, {"--data-dir=data", "--area-paths"}, {"data/sysop.dir"}},
  };
  for (const auto& c : cases) {
    BoardFixture dry;
    BoardFixture real;
    c.build(dry);
    c.build(real);
    const Tree before = ReadTree(dry);
    const auto databases_before = Databases(real);
    std::vector<std::string> dry_arguments = c.arguments;
    dry_arguments.push_back("--dry-run");
    RunResult dry_run = dry.Run(dry_arguments);
    RunResult real_run = real.Run(c.arguments);

    EXPECT_EQ(ReadTree(dry), before) << c.name << ": a dry run changed a file";
    // The real run's console, each area's "Done." replaced by its changes,
    // and the summary of them all.
    std::string expected = WithoutClosingSummary(real_run.console);
    size_t at = 0;
    int records = 0;
    int moved = 0;
    int resized = 0;
    for (const std::string& path : c.area_files) {
      at = expected.find("Done.", at);
      ASSERT_NE(at, std::string::npos) << c.name << "\n" << real_run.console;
      const std::string after = real.ReadFile(path);
      std::string changes = Changes(databases_before.at(path), after, &moved, &resized);
      records += static_cast<int>(after.size() / kFileRecordSize) - 1;
      expected.replace(at, 5, changes);
      at += changes.size();
    }
    expected += ClosingSummary(static_cast<int>(c.area_files.size()), 0, records, moved, resized);
    EXPECT_EQ(WithSummaryTimeZero(dry_run.console), expected) << c.name;
    EXPECT_EQ(dry_run.exit_code, 0) << c.name;
  }
}

TEST(DryRun, WritesTheReportTheRealRunWouldWrite) {
  for (const char* sort : {"/M=N", "/NOSORT", "/NOSIZE"}) {
    BoardFixture dry;
    BoardFixture real;
    BuildUsualBoard(dry);
    BuildUsualBoard(real);
    dry.Run({sort, "/R=REPORT.TXT", "--dry-run"});
    real.Run({sort, "/R=REPORT.TXT"});
    EXPECT_EQ(dry.ReadFile("REPORT.TXT"), real.ReadFile("REPORT.TXT")) << sort;
  }
}

TEST(DryRun, ReportsAJournalLeftByAnEarlierRunAndLeavesIt) {
  BoardFixture board;
  board.WriteBoard({{"Uploads", "A"}}, {{"A", {Record("B       .TXT"), Record("A       .TXT")}}});
  JournalEntry entry = AreaAJournalEntry(board, {Record("B       .TXT"), Record("A       .TXT")},
                                         {Record("A       .TXT"), Record("B       .TXT")});
  board.WriteFile("DATA/KORDELAN.JNL", EncodeJournalEntry(entry));
  Tree before = ReadTree(board);

  RunResult run = board.Run({"/NOSIZE", "--dry-run"});

  EXPECT_EQ(WithSummaryTimeZero(run.console),
            kBanner + "Would recover A.DIR from KORDELAN.JNL; the journal is left.\r\n" +
                kReadingAreaList +
                "Reading A.DIR... Sorting... 2 records would move, 0 sizes would "
                "change.\r\n" +
                ClosingSummary(1, 0, 2, 2, 0));
  EXPECT_EQ(ReadTree(board), before);
}

}  // namespace
}  // namespace kordelan::testing
