// --changes=FILE, end to end: one JSON line for each record the run changed,
// appended area by area and on the disk once each area is written, so that a
// run that fails or is killed after an area still leaves that area's lines.
// The log is an output like the others: never a board file.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board_fixture.h"
#include "expected_output.h"
#include "maintenance/record_changes.h"
#include "run/change_log.h"
#include "support/fault_host.h"

namespace kordelan::testing {
namespace {

using nlohmann::json;

// The log's lines, each parsed; a line that is no JSON object fails the test.
std::vector<json> LogLines(const std::string& log) {
  std::vector<json> lines;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    json parsed = json::parse(line, nullptr, /*allow_exceptions=*/false);
    EXPECT_TRUE(parsed.is_object()) << "not a JSON object: " << line;
    lines.push_back(parsed);
  }
  EXPECT_TRUE(log.empty() || log.back() == '\n') << "the last line has no end";
  return lines;
}

// The line of a record of `area` that stayed in the file, written by hand.
json Line(const char* area, const char* name, int old_position, int new_position, int old_size,
          int new_size, const char* old_date = "", const char* new_date = "") {
  return json{{"area", area},
              {"name", name},
              {"old_position", old_position},
              {"new_position", new_position},
              {"old_size", old_size},
              {"new_size", new_size},
              {"old_actual_date", old_date},
              {"new_actual_date", new_date}};
}

// The lines of the usual board's run: A (ZMODEM, ARCHIVE, README) and b
// (DOOM, CHESS) sorted by name, zmodem.zip of 31,337 bytes and chess.zip
// of none found.
std::vector<json> UsualAreaALines() {
  return {Line("A", "ARCHIVE .ARC", 2, 1, 7, 7), Line("A", "README  .TXT", 3, 2, 6, 6),
          Line("A", "ZMODEM  .ZIP", 1, 3, 100, 31337)};
}
std::vector<json> UsualAreaBLines() {
  return {Line("b", "CHESS   .ZIP", 2, 1, 13, 0), Line("b", "DOOM    .ZIP", 1, 2, 12, 12)};
}

std::vector<json> Joined(std::vector<json> first, const std::vector<json>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

TEST(ChangeLog, HoldsALineForEachRecordTheRunChanged) {
  const std::string earlier = "{\"area\":\"A\",\"from\":\"an earlier run\"}\n";
  struct {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<json> lines;
  } cases[] = {
      {"sort and sizes", {}, Joined(UsualAreaALines(), UsualAreaBLines())},
      // README keeps its place and its size: no line.
      {"sizes only",
       {"/NOSORT"},
       {Line("A", "ZMODEM  .ZIP", 1, 1, 100, 31337), Line("b", "CHESS   .ZIP", 2, 2, 13, 0)}},
      {"a dry run logs what the run would change",
       {"--dry-run"},
       Joined(UsualAreaALines(), UsualAreaBLines())},
      {"the actual dates",
       {"--actual-dates", "/NOSORT"},
       {Line("A", "ZMODEM  .ZIP", 1, 1, 100, 31337, "", "01/31/26"),
        Line("A", "README  .TXT", 3, 3, 6, 6, "", "01/31/26"),
        Line("b", "CHESS   .ZIP", 2, 2, 13, 0, "", "01/31/26")}},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    BuildUsualBoard(board);
    for (const char* name : {"zmodem.zip", "README.TXT", "chess.zip"}) {
      const struct timespec times[2] = {{1769860800, 0}, {1769860800, 0}};  // 2026-01-31 noon
      ASSERT_EQ(::utimensat(AT_FDCWD, board.Path(name).c_str(), times, 0), 0);
    }
    board.MakeDirectory("logs");
    board.WriteFile("logs/changes.jsonl", earlier);
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back("--changes=logs/changes.jsonl");
    RunResult run = board.RunInProcess(arguments);
    EXPECT_EQ(run.exit_code, 0) << c.name << "\n" << run.console;
    const std::string log = board.ReadFile("logs/changes.jsonl");
    ASSERT_EQ(log.substr(0, earlier.size()), earlier) << c.name << ": the earlier lines";
    EXPECT_EQ(LogLines(log.substr(earlier.size())), c.lines) << c.name;
  }
}

TEST(ChangeLog, FitsARecordWithoutAnOldOrANewPlace) {
  // A record the run adds has no place before it, one it drops none after:
  // each side's three values are null then.
  RecordChange added;
  added.name = "NEW     .ZIP";
  added.after = RecordState{4, 99, "01/31/26"};
  RecordChange removed;
  removed.name = "GONE\x82   .ZIP";
  removed.before = RecordState{2, 7, ""};
  EXPECT_EQ(json::parse(ChangeLogLine("A", added)), (json{{"area", "A"},
                                                          {"name", "NEW     .ZIP"},
                                                          {"old_position", nullptr},
                                                          {"new_position", 4},
                                                          {"old_size", nullptr},
                                                          {"new_size", 99},
                                                          {"old_actual_date", nullptr},
                                                          {"new_actual_date", "01/31/26"}}));
  EXPECT_EQ(json::parse(ChangeLogLine("A", removed)), (json{{"area", "A"},
                                                            {"name", "GONE\u00E9   .ZIP"},
                                                            {"old_position", 2},
                                                            {"new_position", nullptr},
                                                            {"old_size", 7},
                                                            {"new_size", nullptr},
                                                            {"old_actual_date", ""},
                                                            {"new_actual_date", nullptr}}));
}

TEST(ChangeLog, AFailedRunLeavesTheLinesOfTheAreasItWrote) {
  // Area b's second lookup, after the sort, names a directory, which ends
  // the run once b's records before it are written: A's lines and b's are
  // in the log.
  BoardFixture board;
  BuildUsualBoard(board);
  board.WriteFile("DATA/b.DIR",
                  DatabaseBytes({Record("SUBDIR  .ZIP", "", "", 0, 5), Record("CHESS   .ZIP")}));
  board.MakeDirectory("SUBDIR.ZIP");
  RunResult run = board.RunInProcess({"--changes=changes.jsonl"});
  EXPECT_EQ(run.exit_code, 1) << run.console;
  EXPECT_NE(run.console.find("Unrecoverable error #75"), std::string::npos) << run.console;
  EXPECT_EQ(LogLines(board.ReadFile("changes.jsonl")),
            Joined(UsualAreaALines(),
                   {Line("b", "CHESS   .ZIP", 2, 1, 0, 0), Line("b", "SUBDIR  .ZIP", 1, 2, 5, 5)}));
}

// Holds the board's lock on a file, as a board process that has it open.
class BoardHold {
 public:
  explicit BoardHold(const std::string& path) : fd_(::open(path.c_str(), O_RDWR)) {
    EXPECT_GE(fd_, 0) << path;
    EXPECT_EQ(::flock(fd_, LOCK_EX), 0) << path;
  }
  ~BoardHold() {
    if (fd_ >= 0) ::close(fd_);
  }
  BoardHold(const BoardHold&) = delete;
  BoardHold& operator=(const BoardHold&) = delete;

 private:
  int fd_;
};

TEST(ChangeLog, AKilledRunLeavesTheLinesOfTheAreasItWrote) {
  // The board holds b, so the run waits for it after A; it is killed there,
  // once A's lines are in the log.
  BoardFixture board;
  BuildUsualBoard(board);
  BoardHold hold(board.Path("DATA/b.DIR"));
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::chdir(board.root().c_str()) != 0) ::_exit(127);
    const int quiet = ::open("/dev/null", O_WRONLY);
    if (quiet < 0 || ::dup2(quiet, 1) < 0) ::_exit(126);
    std::vector<std::string> words = {ProgramPath(), "--lock-wait=60", "--changes=changes.jsonl"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    char* no_environment[] = {nullptr};
    ::execve(ProgramPath().c_str(), argv.data(), no_environment);
    ::_exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto lines_in_log = [&] {
    const std::string log = board.ReadFile("changes.jsonl");
    return std::count(log.begin(), log.end(), '\n');
  };
  while (lines_in_log() < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it was killed";
  EXPECT_EQ(LogLines(board.ReadFile("changes.jsonl")), UsualAreaALines());
}

// The .DIR bytes `old_file` with the changes of `lines` (one area's) made:
// each line's record put at its new place with its new size and date.
std::string WithChanges(const std::string& old_file, const std::vector<json>& lines) {
  const std::vector<FileRecord> old = RecordsOf(old_file);
  std::vector<FileRecord> now = old;
  for (const json& line : lines) {
    FileRecord record = old.at(line.at("old_position").get<size_t>() - 1);
    SetFileSize(record, line.at("new_size").get<int32_t>());
    const std::string date = line.at("new_actual_date").get<std::string>();
    std::memset(&record[kActualDateOffset], 0, kActualDateWidth);
    std::memcpy(&record[kActualDateOffset], date.data(), date.size());
    now.at(line.at("new_position").get<size_t>() - 1) = record;
  }
  return DatabaseBytes(now, old_file.substr(0, kFileRecordSize));
}

TEST(ChangeLog, SaysWhatTheBoardHoldsWhateverHostCallFails) {
  // The N-th host call fails, for every N of the run: each .DIR holds what
  // its old bytes and the log's lines for it make, but for an area whose
  // write the journal still holds when a flush after it failed, and one the
  // run wrote when the log itself then failed.
  const std::vector<std::string> arguments = {"--actual-dates", "--changes=changes.jsonl"};
  BoardFixture clean;
  BuildUsualBoard(clean);
  const std::map<std::string, std::string> old_files = {{"A", clean.ReadFile("DATA/A.DIR")},
                                                        {"b", clean.ReadFile("DATA/b.DIR")}};
  const CountedRun expected = clean.RunCountingCalls(arguments, kAllHostCalls);
  ASSERT_EQ(expected.run.exit_code, 0) << expected.run.console;
  ASSERT_EQ(LogLines(clean.ReadFile("changes.jsonl")).size(), 5u);
  int failed_runs = 0;
  int log_failures = 0;
  int unsettled_writes = 0;
  for (uint64_t n = 1; n <= expected.calls; ++n) {
    const std::string context = "host call " + std::to_string(n) + " failing";
    BoardFixture board;
    BuildUsualBoard(board);
    FaultHost host;
    host.Arm(kAllHostCalls, n, EIO);
    RunResult run = board.RunInProcess(arguments, &host);
    if (run.exit_code != 0) ++failed_runs;
    const bool log_failed = run.console.find("'changes.jsonl'") != std::string::npos;
    if (log_failed) ++log_failures;
    std::map<std::string, std::vector<json>> lines;
    if (board.Exists("changes.jsonl")) {
      for (const json& line : LogLines(board.ReadFile("changes.jsonl"))) {
        lines[line.at("area").get<std::string>()].push_back(line);
      }
    }
    for (const auto& [area, old_file] : old_files) {
      const std::string now = board.ReadFile("DATA/" + area + ".DIR");
      if (now == WithChanges(old_file, lines[area])) continue;
      // A write the journal still holds is finished by the next run.
      const bool unsettled =
          board.Exists("DATA/KORDELAN.JNL") && now == clean.ReadFile("DATA/" + area + ".DIR");
      if (unsettled) ++unsettled_writes;
      EXPECT_TRUE((log_failed || unsettled) && lines[area].empty())
          << context << ": " << area << ".DIR is not what the log says\n"
          << run.console;
    }
  }
  EXPECT_GT(failed_runs, 10);
  EXPECT_GT(log_failures, 0);
  EXPECT_GT(unsettled_writes, 0);
}

TEST(ChangeLog, IsRefusedWhereItWouldTakeABoardFileOrAnotherOutput) {
  struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string console;
  } cases[] = {
      {"a .DIR in another case",
       {"--changes=DATA/a.dir"},
       kBanner + "ERROR - Change log 'DATA/a.dir' is a board file!  Exiting...\r\n"},
      {"in the data directory",
       {"--changes=DATA/changes.jsonl"},
       kBanner + "ERROR - Change log 'DATA/changes.jsonl' is a board file!  Exiting...\r\n"},
      {"the report too",
       {"--changes=out.txt", "--report=out.txt"},
       kBanner + "ERROR - 'out.txt' is given for two outputs!  Exiting...\r\n"},
      {"in a directory that does not exist",
       {"--changes=none/changes.jsonl"},
       kBanner + "ERROR - Unable to open change log 'none/changes.jsonl': no such directory!  "
                 "Exiting...\r\n"},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    BuildUsualBoard(board);
    const Tree before = ReadTree(board);
    RunResult run = board.Run(c.arguments);
    EXPECT_EQ(run.console, c.console) << c.name;
    EXPECT_EQ(run.exit_code, 2) << c.name;
    EXPECT_EQ(ReadTree(board), before) << c.name;
  }
}

}  // namespace
}  // namespace kordelan::testing
