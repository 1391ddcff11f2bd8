// Ctrl-C, SIGTERM and SIGHUP on the real process: strace delivers the signal
// at the entry of a chosen system call, and the run must end at the next
// point where every file is whole, say so, and end by that signal.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "board_fixture.h"
#include "expected_output.h"
#include "json_reader.h"

namespace kordelan::testing {
namespace {

constexpr char kStrace[] = "/usr/bin/strace";
const std::string kInterrupted = "Interrupted: every file is whole.\r\n";

TEST(StopSignal, EndsTheRunWhereEveryFileIsWholeAndByThatSignal) {
  ASSERT_EQ(::access(kStrace, X_OK), 0) << "strace is needed (Debian package strace)";
  const FileRecord b = Record("B       .TXT", "01/02/93", "SYSOP #1", 1, 11);
  const FileRecord a = Record("A       .TXT", "01/01/93", "SYSOP #1", 2, 22);
  const FileRecord a_sized = Record("A       .TXT", "01/01/93", "SYSOP #1", 2, 5);
  const FileRecord b_sized = Record("B       .TXT", "01/02/93", "SYSOP #1", 1, 0);
  const std::string unsorted = DatabaseBytes({b, a});
  struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string injection;  // strace's SYSCALL:signal=...:when=N
    std::string console;
    int exit_code;
    std::string database;  // A.DIR afterwards
  } cases[] = {
      // The area's sorted and sized records go to the journal first (write
      // 1), then in place (2); the run ends before the next console message.
      {"Ctrl-C while the journal entry is written",
       {"/R=REPORT.TXT"},
       "pwrite64:signal=INT:when=1",
       kStart + "Reading A.DIR... Sorting... \r\n" + kInterrupted,
       128 + SIGINT,
       DatabaseBytes({a_sized, b_sized})},
      {"Ctrl-C while the area is written",
       {"/R=REPORT.TXT"},
       "pwrite64:signal=INT:when=2",
       kStart + "Reading A.DIR... Sorting... \r\n" + kInterrupted,
       128 + SIGINT,
       DatabaseBytes({a_sized, b_sized})},
      {"SIGTERM while the sizes alone are written",
       {"/NOSORT", "/R=REPORT.TXT"},
       "pwrite64:signal=TERM:when=2",
       kStart + "Reading A.DIR... Updating sizes... \r\n" + kInterrupted,
       128 + SIGTERM,
       DatabaseBytes({b_sized, a_sized})},
      {"SIGHUP between two whole console lines",
       {"/R=REPORT.TXT"},
       "write:signal=HUP:when=2",
       kStart + kInterrupted,
       128 + SIGHUP,
       unsorted},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    board.WriteBoard({{"Uploads", "A"}}, {{"A", {b, a}}});
    board.WriteFile("a.txt", "sized");
    board.WriteFile("b.txt", "");
    board.WriteFile("REPORT.TXT", "an old listing\r\n");
    RunResult run = board.RunWrapped(
        {kStrace, "-qq", "-o", "/dev/null", "-e", "inject=" + c.injection}, c.arguments);
    EXPECT_EQ(run.console, c.console) << c.name;
    EXPECT_EQ(run.exit_code, c.exit_code) << c.name;
    EXPECT_TRUE(board.ReadFile("DATA/A.DIR") == c.database) << c.name;
    EXPECT_EQ(board.ReadFile("REPORT.TXT"), "") << c.name;  // emptied, as at every stop
  }
}

TEST(StopSignal, ListingDocumentIsWholeWhereverTheRunIsStopped) {
  ASSERT_EQ(::access(kStrace, X_OK), 0) << "strace is needed (Debian package strace)";
  // Ctrl-C at each write of the run, the console's and the report's, until
  // a run is no longer stopped: each leaves a whole document of the areas
  // done before the stop.
  constexpr int kMostWrites = 40;
  const std::vector<std::string> titles = {"First", "Second", "Third"};
  for (const char* format : {"json", "html"}) {
    bool completed = false;
    for (int when = 1; when <= kMostWrites && !completed; ++when) {
      const std::string name = std::string(format) + " stopped at write " + std::to_string(when);
      BoardFixture board;
      board.WriteBoard({{"First", "A"}, {"Second", "B"}, {"Third", "C"}},
                       {{"A", {Record("A       .TXT")}},
                        {"B", {Record("B       .TXT")}},
                        {"C", {Record("C       .TXT")}}});
      RunResult run =
          board.RunWrapped({kStrace, "-qq", "-o", "/dev/null", "-e",
                            "inject=write:signal=INT:when=" + std::to_string(when)},
                           {std::string("--format=") + format, "/R=LISTING", "/NOSORT", "/NOSIZE"});
      completed = run.exit_code == 0;
      if (!completed) {
        EXPECT_EQ(run.exit_code, 128 + SIGINT) << name << "\n" << run.console;
      }
      const std::string text = board.ReadFile("LISTING");
      size_t areas = 0;
      if (std::string(format) == "json") {
        std::string error;
        std::optional<JsonValue> document = ReadJson(text, &error);
        ASSERT_TRUE(document.has_value()) << name << ": " << error << "\n" << text;
        areas = document->items.size();
        for (size_t i = 0; i < areas; ++i) {
          EXPECT_EQ(document->items[i].Find("title")->text, titles[i]) << name;
        }
      } else {
        const std::string closing = "</body>\n</html>\n";
        ASSERT_GE(text.size(), closing.size()) << name;
        EXPECT_EQ(text.substr(text.size() - closing.size()), closing) << name;
        EXPECT_EQ(text.find(closing), text.size() - closing.size()) << name;
        for (size_t at = text.find("<section>"); at != std::string::npos;
             at = text.find("<section>", at + 1)) {
          ++areas;
        }
      }
      // Each area whose report was begun is in the document, whole.
      size_t written = 0;
      for (size_t at = run.console.find("Writing report... "); at != std::string::npos;
           at = run.console.find("Writing report... ", at + 1)) {
        ++written;
      }
      EXPECT_EQ(areas, written) << name << "\n" << run.console;
    }
    EXPECT_TRUE(completed) << format << ": still stopped after " << kMostWrites << " writes";
  }
}

TEST(StopSignal, ALongFaceReportKeepsYesterdaysFileUntilTheRunFinishes) {
  ASSERT_EQ(::access(kStrace, X_OK), 0) << "strace is needed (Debian package strace)";
  // Ctrl-C at each write of the run until one is no longer stopped: each
  // stopped run leaves yesterday's listing and no file of its own beside it.
  constexpr int kMostWrites = 40;
  const std::string yesterday = "yesterday's listing";
  bool completed = false;
  int stopped_at_third_area = 0;
  for (int when = 1; when <= kMostWrites && !completed; ++when) {
    const std::string name = "stopped at write " + std::to_string(when);
    BoardFixture board;
    board.WriteBoard({{"First", "A"}, {"Second", "B"}, {"Third", "C"}},
                     {{"A", {Record("A       .TXT")}},
                      {"B", {Record("B       .TXT")}},
                      {"C", {Record("C       .TXT")}}});
    board.WriteFile("files.txt", yesterday);
    RunResult run = board.RunWrapped({kStrace, "-qq", "-o", "/dev/null", "-e",
                                      "inject=write:signal=INT:when=" + std::to_string(when)},
                                     {"--report=files.txt", "/NOSORT", "/NOSIZE"});
    completed = run.exit_code == 0;
    const std::string listing = board.ReadFile("files.txt");
    if (completed) {
      EXPECT_NE(listing.find("Third"), std::string::npos) << name;
    } else {
      EXPECT_EQ(run.exit_code, 128 + SIGINT) << name << "\n" << run.console;
      EXPECT_EQ(listing, yesterday) << name << "\n" << run.console;
      if (run.console.find("Reading C.DIR") != std::string::npos) ++stopped_at_third_area;
    }
    for (const auto& [path, bytes] : ReadTree(board)) {
      EXPECT_EQ(path.find(".kordelan-"), std::string::npos) << name << ": " << path << " left";
    }
  }
  EXPECT_TRUE(completed) << "still stopped after " << kMostWrites << " writes";
  EXPECT_GT(stopped_at_third_area, 0) << "no stop came in the third area";
}

}  // namespace
}  // namespace kordelan::testing
