// The fault sweep made on the real process from outside: strace makes the
// N-th call of one system call fail, for every N that the program itself
// makes, and the board must come out whole every time.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "board_fixture.h"
#include "expected_output.h"

namespace kordelan::testing {
namespace {

constexpr char kStrace[] = "/usr/bin/strace";

const std::vector<Area> kAreas = {{"General Uploads", "GENERAL"}, {"Utilities", "utils"}};

std::map<std::string, std::vector<FileRecord>> Databases() {
  auto entry = [](const std::string& name, int32_t size) {
    return MakeRecord({name, "About " + name, "03/15/93", "SYSOP", 3, size, size}, 0x5A);
  };
  return {{"GENERAL",
           {entry("ZMODEM  .ZIP", 100), entry("EXAMPLE .ZIP", 512), entry("README  .TXT", 7)}},
          {"utils", {entry("PKZIP   .EXE", 42166), entry("LIST    .COM", 999)}}};
}

void BuildBoard(const BoardFixture& board) {
  board.WriteBoard(kAreas, Databases());
  board.WriteFile("example.zip", std::string(1234, 'e'));
  board.WriteFile("README.TXT", "readme");
  board.WriteFile("pkzip.exe", std::string(300, 'p'));
}

// The last two are the run's messages to its guard.
const std::vector<std::string> kSyscalls = {
    "openat",     "newfstatat", "read",      "pread64", "write",    "pwrite64", "close", "lseek",
    "getdents64", "ftruncate",  "fdatasync", "flock",   "unlinkat", "sendmsg",  "sendto"};
// One thread: strace follows the main one, so each of its calls is counted.
const std::vector<std::string> kRun = {"--threads=1", "/R=REPORT.TXT"};

// For each system call, how many the loader and the C++ runtime make before
// main() (up to the program's first own call, which ignores SIGPIPE), and
// how many the whole run makes.
struct CallCounts {
  std::map<std::string, int> before_main;
  std::map<std::string, int> total;
};

CallCounts CountCalls() {
  BoardFixture board;
  BuildBoard(board);
  std::string log = board.Path("strace.log");
  std::string set = "rt_sigaction";
  for (const std::string& s : kSyscalls) set += "," + s;
  board.RunWrapped({kStrace, "-qq", "-o", log, "-e", "trace=" + set}, kRun);
  CallCounts counts;
  std::ifstream in(log);
  std::string line;
  bool in_main = false;
  while (std::getline(in, line)) {
    if (!in_main && line.rfind("rt_sigaction(SIGPIPE", 0) == 0) in_main = true;
    std::string name = line.substr(0, line.find('('));
    counts.total[name]++;
    if (!in_main) counts.before_main[name]++;
  }
  return counts;
}

TEST(StraceSweepTest, EveryFailingSystemCallLeavesTheBoardWhole) {
  ASSERT_EQ(::access(kStrace, X_OK), 0)
      << kStrace << " is not installed (Debian package strace): the sweep cannot run without it";
  CallCounts counts = CountCalls();
  ASSERT_GT(counts.total["pwrite64"], 0);
  int injected = 0;
  for (const std::string& syscall : kSyscalls) {
    for (const char* error : {"EIO", "ENOSPC", "EACCES"}) {
      for (int n = counts.before_main[syscall] + 1; n <= counts.total[syscall]; ++n) {
        BoardFixture board;
        BuildBoard(board);
        std::string inject = "inject=" + syscall + ":error=" + error + ":when=" + std::to_string(n);
        RunResult result = board.RunWrapped(
            {kStrace, "-qq", "-o", "/dev/null", "-e", "trace=" + syscall, "-e", inject}, kRun);
        ++injected;
        std::string context = syscall + " " + error + " at call " + std::to_string(n);
        EXPECT_EQ(LongFaceStatusFault(result.exit_code, result.console), "") << context;
        EXPECT_EQ(board.ReadFile("CHAIN.TXT"), ChainBytes("DATA\\")) << context;
        EXPECT_EQ(board.ReadFile("DATA/DIRS.DAT"), AreaListBytes(kAreas)) << context;
        for (const auto& [name, records] : Databases()) {
          std::string original = DatabaseBytes(records);
          std::string now = board.ReadFile("DATA/" + name + ".DIR");
          ASSERT_EQ(now.size(), original.size()) << context << " " << name;
          EXPECT_EQ(now.substr(0, kFileRecordSize), original.substr(0, kFileRecordSize)) << context;
          EXPECT_TRUE(RecordSetWithoutSizes(now) == RecordSetWithoutSizes(original))
              << context << " " << name << ": records lost or doubled";
        }
      }
    }
  }
  EXPECT_GT(injected, 100);
}

// An area's report block reaches the host in one write however many
// buffers it fills; the last, partly filled buffer goes out at the close.
TEST(StraceSweepTest, AnAreasReportBlockGoesOutInOneWrite) {
  ASSERT_EQ(::access(kStrace, X_OK), 0) << kStrace << " is not installed (Debian package strace)";
  constexpr int kRecordsPerArea = 30;  // 1.7 KB of report lines: 3 buffers and more
  const std::vector<Area> areas = {{"First", "FIRST"}, {"Second", "SECOND"}, {"Third", "THIRD"}};
  std::map<std::string, std::vector<FileRecord>> databases;
  for (const Area& area : areas) {
    for (int i = 0; i < kRecordsPerArea; ++i) {
      std::string name = "F" + std::to_string(100 + i) + "    .ZIP";
      databases[area.dir_name].push_back(
          MakeRecord({name, "About " + name, "03/15/93", "SYSOP", 3, 10 + i, 10 + i}, 0x5A));
    }
  }
  BoardFixture board;
  board.WriteBoard(areas, databases);
  std::string log = board.Path("strace.log");
  RunResult result = board.RunWrapped(
      {kStrace, "-qq", "-f", "-o", log, "-P", board.Path("REPORT.TXT"), "-e", "trace=write"},
      {"/R=REPORT.TXT"});
  ASSERT_EQ(result.exit_code, 0) << result.console;
  std::ifstream in(log);
  std::string line;
  int writes = 0;
  while (std::getline(in, line)) writes += line.find("write(") != std::string::npos;
  EXPECT_EQ(writes, static_cast<int>(areas.size()) + 1) << board.ReadFile("strace.log");
  EXPECT_GT(board.ReadFile("REPORT.TXT").size(), areas.size() * 3 * 512);
}

}  // namespace
}  // namespace kordelan::testing
