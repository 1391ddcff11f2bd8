// SIGKILL on the real process at the entry of every write, flush, lock and
// message to its guard it makes (strace's fault injection): whatever the kill
// interrupted, the board, which takes each .DIR's lock before it reads it,
// finds its old records or its new ones, whole, before any other run, and
// the save it then makes leaves the next run no entry that no longer
// matches its file. The journal retires its entries with a write; a run
// truncates only a journal that keeps an earlier run's entry, which this
// board has none of.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "board_fixture.h"

namespace kordelan::testing {
namespace {

constexpr char kStrace[] = "/usr/bin/strace";
const std::vector<std::string> kKilledCalls = {"pwrite64", "write", "fdatasync", "flock",
                                               "sendmsg"};
const std::vector<Area> kAreas = {{"Uploads", "A"}, {"Games", "B"}};
const FileRecord kUpload = Record("UPLOAD  .ZIP");

std::map<std::string, std::vector<FileRecord>> Databases() {
  return {{"A",
           {Record("E       .TXT"), Record("D       .TXT"), Record("C       .TXT"),
            Record("B       .TXT"), Record("A       .TXT")}},
          {"B", {Record("Z       .ZIP"), Record("Y       .ZIP"), Record("X       .ZIP")}}};
}

void BuildBoard(const BoardFixture& board) {
  board.WriteBoard(kAreas, Databases());
  board.WriteFile("c.txt", "sized");
  board.WriteFile("x.zip", "size x");
}

// How many calls of `syscall` a whole run makes.
int CountCalls(const std::string& syscall) {
  BoardFixture board;
  BuildBoard(board);
  std::string log = board.Path("strace.log");
  board.RunWrapped({kStrace, "-qq", "-o", log, "-e", "trace=" + syscall}, {"/R=REPORT.TXT"});
  std::ifstream in(log);
  int count = 0;
  for (std::string line; std::getline(in, line);) count += line.rfind(syscall + "(", 0) == 0;
  return count;
}

TEST(KillSweep, AKilledRunLeavesWholeFilesAndNothingASaveCouldBlock) {
  ASSERT_EQ(::access(kStrace, X_OK), 0) << "strace is needed (Debian package strace)";
  BoardFixture finished;
  BuildBoard(finished);
  finished.Run({"/R=REPORT.TXT"});
  int kills = 0;
  for (const std::string& syscall : kKilledCalls) {
    const int calls = CountCalls(syscall);
    ASSERT_GT(calls, 0) << syscall;
    for (int n = 1; n <= calls; ++n) {
      BoardFixture board;
      BuildBoard(board);
      std::string injection = "inject=" + syscall + ":signal=KILL:when=" + std::to_string(n);
      RunResult killed =
          board.RunWrapped({kStrace, "-qq", "-o", "/dev/null", "-e", injection}, {"/R=REPORT.TXT"});
      std::string context = syscall + " " + std::to_string(n) + " of " + std::to_string(calls);
      EXPECT_EQ(killed.exit_code, 128 + SIGKILL) << context;
      ++kills;
      // The board reads each file as soon as it can, and saves an upload.
      std::map<std::string, std::string> seen;
      for (const auto& [name, records] : Databases()) {
        std::string path = "DATA/" + name + ".DIR";
        seen[name] = ReadAsTheBoardDoes(board.Path(path));
        EXPECT_EQ(OldOrNewOrWhy(seen[name], DatabaseBytes(records), finished.ReadFile(path)), "")
            << context << " " << name << ", as the board reads it before any other run";
        SaveAsTheBoardDoes(board.Path(path),
                           [](std::vector<FileRecord>& now) { now.insert(now.begin(), kUpload); });
      }
      // The next run has nothing left to finish that the save could block.
      RunResult next = board.Run({"/NOSORT", "/NOSIZE", "/R=CHECK.TXT"});
      EXPECT_EQ(next.console.find("KORDELAN.JNL"), std::string::npos) << context << next.console;
      EXPECT_EQ(board.ReadFile("DATA/DIRS.DAT"), AreaListBytes(kAreas)) << context;
      for (const auto& [name, records] : Databases()) {
        std::multiset<std::string> expected = RecordSet(seen[name]);
        expected.insert(*RecordSet(DatabaseBytes({kUpload})).begin());
        EXPECT_TRUE(RecordSet(board.ReadFile("DATA/" + name + ".DIR")) == expected)
            << context << " " << name;
      }
    }
  }
  EXPECT_GT(kills, 20);
  std::cout << "killed runs checked: " << kills << "\n";
}

}  // namespace
}  // namespace kordelan::testing
