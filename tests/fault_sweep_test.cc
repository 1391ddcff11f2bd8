// Fault sweeps over a whole maintenance run: the run is repeated with the
// N-th host call failing, for every N and several host errors, and after
// each run the board must still hold every record exactly once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <algorithm>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <random>
#include <regex>
#include <set>

#include "board_fixture.h"
#include "boarddata/extended_descriptions.h"
#include "expected_output.h"
#include "support/fault_host.h"

namespace kordelan::testing {
namespace {

const std::vector<Area> kAreas = {{"General Uploads", "GENERAL"},
                                  {"Utilities", "utils"},
                                  {"Missing", "GONE"},
                                  {"Games", "GAMES"}};

std::map<std::string, std::vector<FileRecord>> Databases() {
  std::mt19937 random(7);
  auto entry = [&](const std::string& name, int32_t size) {
    FileEntry e{name,
                "Description of " + name,
                "03/15/93",
                "UPLOADER #" + std::to_string(size % 9),
                static_cast<int16_t>(size % 50),
                size * 3,
                size};
    return MakeRecord(e, static_cast<unsigned char>(random()));
  };
  return {
      {"GENERAL",
       {entry("ZMODEM  .ZIP", 100), entry("EXAMPLE .ZIP", 512), entry("README  .TXT", 7),
        entry("ARCHIVE .ARC", 4096)}},
      {"utils", {entry("PKZIP   .EXE", 42166), entry("LIST    .COM", 999)}},
      {"GAMES", {entry("DOOM    .ZIP", 12), entry("CHESS   .ZIP", 13), entry("GO      .ZIP", 14)}},
  };
}

void BuildBoard(const BoardFixture& board) {
  board.WriteBoard(kAreas, Databases());
  board.WriteFile("example.zip", std::string(1234, 'e'));
  board.WriteFile("README.TXT", "readme");
  board.WriteFile("pkzip.exe", std::string(300, 'p'));
  board.WriteFile("DOOM.ZIP", "");
}

// Checks what every run must leave behind, whatever failed during it.
void ExpectBoardWhole(const BoardFixture& board, const std::string& context) {
  EXPECT_EQ(board.ReadFile("CHAIN.TXT"), ChainBytes("DATA\\")) << context;
  EXPECT_EQ(board.ReadFile("DATA/DIRS.DAT"), AreaListBytes(kAreas)) << context;
  for (const auto& [name, records] : Databases()) {
    std::string original = DatabaseBytes(records);
    std::string now = board.ReadFile("DATA/" + name + ".DIR");
    ASSERT_EQ(now.size(), original.size()) << context << " " << name;
    EXPECT_EQ(now.substr(0, kFileRecordSize), original.substr(0, kFileRecordSize))
        << context << " " << name << ": header";
    EXPECT_EQ(RecordSetWithoutSizes(now), RecordSetWithoutSizes(original))
        << context << " " << name << ": records lost or doubled";
  }
}

// The condition number of the run's unrecoverable message, or 0.
int FinalCondition(const std::string& console) {
  size_t at = console.rfind(kUnrecoverableStart);
  if (at == std::string::npos) return 0;
  return std::atoi(console.c_str() + at + kUnrecoverableStart.size());
}

struct Fault {
  const char* name;
  int error;
  bool short_write;
  std::set<int> conditions;  // the unrecoverable numbers it may end the run with
};

const Fault kFaults[] = {
    {"EIO", EIO, false, {57}},
    // A random open refused for another reason than access falls back to 75.
    {"ENOSPC", ENOSPC, false, {61, 67, 75}},
    {"EACCES", EACCES, false, {75}},
    // A read-write open refused by EROFS goes on write-only: reads give 75.
    {"EROFS", EROFS, false, {70, 75}},
    {"ENOMEM", ENOMEM, false, {7}},
    {"short write", ENOSPC, true, {61}},
};

const std::vector<std::string> kMaintenanceRun = {"/R=REPORT.TXT"};

// The kinds of host call a short write may cut in a sweep.
constexpr unsigned kWrites =
    static_cast<unsigned>(HostCall::Write) | static_cast<unsigned>(HostCall::PWrite);

// Runs `arguments` on a board made by `build`, once for each fault of
// kFaults and each host call of the fault-free run that the fault can
// strike, from the first on: that call fails (a short write cuts one of
// `short_writes`). Calls `check(board, host, result, fault, context)` for
// each run the fault reached, and returns how many there were.
template <typename SweepHost = FaultHost, typename Check>
int SweepEveryCall(void (*build)(const BoardFixture&), const std::vector<std::string>& arguments,
                   uint64_t calls, unsigned short_writes, Check check) {
  int swept = 0;
  for (const Fault& fault : kFaults) {
    for (uint64_t n = 1; n <= calls; ++n) {
      BoardFixture board;
      build(board);
      SweepHost host;
      host.Arm(fault.short_write ? short_writes : kAllHostCalls, n, fault.error, fault.short_write);
      RunResult result = board.RunInProcess(arguments, &host);
      if (!host.fired()) break;
      ++swept;
      check(board, host, result, fault, std::string(fault.name) + " at call " + std::to_string(n));
    }
  }
  return swept;
}

TEST(FaultSweepTest, EveryFailingHostCallLeavesEveryRecordInPlace) {
  BoardFixture clean;
  BuildBoard(clean);
  CountedRun expected = clean.RunCountingCalls(kMaintenanceRun, kAllHostCalls);
  const std::string expected_report = clean.ReadFile("REPORT.TXT");
  const uint64_t calls = expected.calls;
  ASSERT_GT(calls, 50u);
  ASSERT_NE(expected.run.console.find("Done.\r\n"), std::string::npos);

  int swept = SweepEveryCall(
      BuildBoard, kMaintenanceRun, calls, kWrites,
      [&](const BoardFixture& board, FaultHost&, const RunResult& result, const Fault& fault,
          const std::string& context) {
        EXPECT_EQ(result.exit_code, 0) << context;  // the DOS face: always 0
        ExpectBoardWhole(board, context);
        if (int condition = FinalCondition(result.console); condition != 0) {
          EXPECT_TRUE(fault.conditions.count(condition)) << context << " ended with #" << condition;
          EXPECT_TRUE(result.console.ends_with(kUnrecoverableEnd)) << context;
          std::string report = board.ReadFile("REPORT.TXT");
          EXPECT_EQ(expected_report.substr(0, report.size()), report) << context << ": report";
        }
      });
  EXPECT_GT(swept, 100);
}

// A fault host that notes how many calls the run made up to the last close
// before its first open for writing (the report's): the look-ahead at the
// board's files ends with the close of the last file it looked at, and the
// report's own lookup that follows closes nothing.
class LookAheadWatch : public FaultHost {
 public:
  int OpenAt(int dir_fd, const char* name, int flags, mode_t mode) override {
    if ((flags & O_ACCMODE) != O_RDONLY && !report_opened_) {
      report_opened_ = true;
      look_ahead_calls_ = calls_to_last_close_;
    }
    return FaultHost::OpenAt(dir_fd, name, flags, mode);
  }
  int Close(int fd) override {
    int result = FaultHost::Close(fd);
    if (!report_opened_) calls_to_last_close_ = counted_calls();
    return result;
  }
  uint64_t look_ahead_calls() const { return look_ahead_calls_; }

 private:
  bool report_opened_ = false;
  uint64_t calls_to_last_close_ = 0;
  uint64_t look_ahead_calls_ = 0;
};

TEST(FaultSweepTest, AFailingCallBeforeTheReportOpensChangesNothing) {
  // An old report exists, so the run first learns which host files the
  // board's own are. Whatever fails while it does, the run is the same.
  auto build = [](const BoardFixture& board) {
    BuildBoard(board);
    board.WriteFile("REPORT.TXT", "an old listing\r\n");
  };
  BoardFixture clean;
  build(clean);
  LookAheadWatch watch;
  watch.Arm(kAllHostCalls, 0, 0);
  RunResult expected = clean.RunInProcess(kMaintenanceRun, &watch);
  const Tree expected_tree = ReadTree(clean);
  // The working directory's open comes first; the look-ahead then finds the
  // old report, CHAIN.TXT, DIRS.DAT and three of the four .DIR files.
  const uint64_t look_ahead_end = watch.look_ahead_calls();
  ASSERT_GT(look_ahead_end, 15u);

  int swept = 0;
  for (const Fault& fault : kFaults) {
    if (fault.short_write) continue;  // nothing is written before the report opens
    for (uint64_t n = 2; n <= look_ahead_end; ++n) {
      BoardFixture board;
      build(board);
      FaultHost host;
      host.Arm(kAllHostCalls, n, fault.error);
      RunResult result = board.RunInProcess(kMaintenanceRun, &host);
      std::string context = std::string(fault.name) + " at call " + std::to_string(n);
      ASSERT_TRUE(host.fired()) << context;
      ++swept;
      EXPECT_EQ(result.console, expected.console) << context;
      EXPECT_TRUE(ReadTree(board) == expected_tree) << context;
    }
  }
  EXPECT_GT(swept, 50);
}

TEST(FaultSweepTest, TheListOfMissingFilesNeverCostsARecord) {
  // The run writes its list of missing files after the last area; whatever
  // fails, there too, the board stays whole.
  const std::vector<std::string> run_with_list = {"/R=REPORT.TXT", "--missing=MISSING.TXT"};
  BoardFixture clean;
  BuildBoard(clean);
  CountedRun expected = clean.RunCountingCalls(run_with_list, kAllHostCalls);
  ASSERT_NE(clean.ReadFile("MISSING.TXT").find("Missing: "), std::string::npos);
  int swept = SweepEveryCall(
      BuildBoard, run_with_list, expected.calls, static_cast<unsigned>(HostCall::Write),
      [&](const BoardFixture& board, FaultHost&, const RunResult& result, const Fault&,
          const std::string& context) {
        EXPECT_EQ(LongFaceStatusFault(result.exit_code, result.console), "") << context;
        ExpectBoardWhole(board, context);
      });
  EXPECT_GT(swept, 100);
}

// A fault host that notes whether the call it failed was a directory read.
class DirectoryReadWatch : public FaultHost {
 public:
  int ReadDirectory(int dir_fd, std::vector<std::string>* names,
                    std::vector<bool>* regular) override {
    bool before = fired();
    int result = FaultHost::ReadDirectory(dir_fd, names, regular);
    failed_a_read_ = failed_a_read_ || (!before && fired());
    return result;
  }
  bool failed_a_read() const { return failed_a_read_; }

 private:
  bool failed_a_read_ = false;
};

TEST(FaultSweepTest, TheListOfOrphansNeverCostsARecord) {
  // Each area's directory is listed after its update, and the list is
  // written after the last area; whatever fails, in either, the board stays
  // whole, and a run whose console is as without the failure lists every
  // file or says which directory it could not read. The sweep reaches both:
  // some directory reads of the listing fail, and some lists are cut short
  // after every area is done.
  const std::vector<std::string> run_with_list = {"/R=REPORT.TXT", "--area-paths",
                                                  "--orphans=ORPHANS.TXT"};
  const std::string kNotRead = "' could not be read; its files were not listed";
  const std::string last_area_done =
      "Reading GAMES.DIR... Sorting... Updating sizes... "
      "Writing report... Done.\r\n";
  BoardFixture clean;
  BuildBoard(clean);
  CountedRun expected = clean.RunCountingCalls(run_with_list, kAllHostCalls);
  const std::string expected_list = clean.ReadFile("ORPHANS.TXT");
  ASSERT_NE(expected_list.find("Orphans: "), std::string::npos);
  ASSERT_TRUE(expected.run.console.ends_with(last_area_done + ClosingSummary(3, 1, 9, 6, 4)))
      << expected.run.console;
  int unlisted_by_read = 0;
  int lists_cut = 0;
  int swept = SweepEveryCall<DirectoryReadWatch>(
      BuildBoard, run_with_list, expected.calls, static_cast<unsigned>(HostCall::Write),
      [&](const BoardFixture& board, DirectoryReadWatch& host, const RunResult& result,
          const Fault&, const std::string& context) {
        EXPECT_EQ(LongFaceStatusFault(result.exit_code, result.console), "") << context;
        ExpectBoardWhole(board, context);
        std::string list = board.ReadFile("ORPHANS.TXT");
        bool says_unlisted = list.find(kNotRead) != std::string::npos;
        if (says_unlisted && host.failed_a_read()) ++unlisted_by_read;
        if (result.console == expected.run.console) {
          EXPECT_TRUE(list == expected_list || says_unlisted) << context << ": a file left out";
        }
        bool areas_done = result.console.find(last_area_done) != std::string::npos;
        if (areas_done && FinalCondition(result.console) != 0 && list != expected_list) ++lists_cut;
      });
  EXPECT_GT(swept, 100);
  EXPECT_GT(unlisted_by_read, 0);
  EXPECT_GT(lists_cut, 0);
}

TEST(FaultSweepTest, InterruptedCallsLeaveTheListOfOrphansAsItIs) {
  const std::vector<std::string> run_with_list = {"--area-paths", "--orphans=ORPHANS.TXT"};
  BoardFixture clean;
  BuildBoard(clean);
  CountedRun expected = clean.RunCountingCalls(run_with_list, kAllHostCalls);
  for (uint64_t n = 1; n <= expected.calls; ++n) {
    BoardFixture board;
    BuildBoard(board);
    FaultHost host;
    // Close is left out: an interrupted close has closed its descriptor.
    host.Arm(kAllHostCalls & ~static_cast<unsigned>(HostCall::Close), n, EINTR);
    RunResult result = board.RunInProcess(run_with_list, &host);
    std::string context = "EINTR at call " + std::to_string(n);
    EXPECT_EQ(result.console, expected.run.console) << context;
    EXPECT_EQ(board.ReadFile("ORPHANS.TXT"), clean.ReadFile("ORPHANS.TXT")) << context;
  }
}

// The blocks of a listing, each from its opening rule to the next.
std::vector<std::string> ListingBlocks(const std::string& report) {
  const std::string rule(78, '\xCD');
  std::vector<std::string> blocks;
  for (size_t at = report.find(rule); at != std::string::npos;) {
    size_t next = report.find(rule, at + rule.size());
    blocks.push_back(report.substr(at, next == std::string::npos ? next : next - at));
    at = next;
  }
  return blocks;
}

// Why a listing block is not whole: its title's file count, and as many
// file lines after its five heading lines, each with its line end.
std::string WhyNotWhole(const std::string& block) {
  const std::string label = "Files: ";
  size_t count_at = block.find(label);
  if (count_at == std::string::npos) return "no title";
  int count = std::atoi(block.c_str() + count_at + label.size());
  int lines = 0;
  for (size_t at = 0; (at = block.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  if (!block.ends_with("\r\n")) return "a line without its end";
  if (lines != count + 5)
    return std::to_string(lines - 5) + " file lines for " + std::to_string(count) + " files";
  return "";
}

TEST(FaultSweepTest, AKeepGoingRunSkipsAreasWholeOrEnds) {
  const std::vector<std::string> arguments = {"--keep-going", "--backup", "/R=REPORT.TXT"};
  BoardFixture clean;
  BuildBoard(clean);
  CountedRun expected = clean.RunCountingCalls(arguments, kAllHostCalls);
  const std::vector<std::string> expected_blocks = ListingBlocks(clean.ReadFile("REPORT.TXT"));
  ASSERT_EQ(expected_blocks.size(), 3u);
  ASSERT_EQ(expected.run.exit_code, 1);
  int skipped_runs = 0;
  int backups_seen = 0;
  int swept = SweepEveryCall(
      BuildBoard, arguments, expected.calls, kWrites,
      [&](const BoardFixture& board, FaultHost&, const RunResult& result, const Fault&,
          const std::string& context) {
        ExpectBoardWhole(board, context);
        const bool ended = FinalCondition(result.console) != 0;
        const bool summed = result.console.find("Areas done: ") != std::string::npos;
        // 1 once the areas began (GONE.DIR is never there), 2 before them.
        const bool begun = result.console.find("GENERAL.DIR") != std::string::npos;
        EXPECT_EQ(result.exit_code, begun ? 1 : 2) << context << "\n" << result.console;
        EXPECT_EQ(summed, begun && !ended) << context << ": a summary, or an early end\n"
                                           << result.console;
        // A backup, where there is one, holds the file as it was.
        for (const auto& [name, records] : Databases()) {
          if (!board.Exists("DATA/" + name + ".BAK")) continue;
          ++backups_seen;
          EXPECT_TRUE(board.ReadFile("DATA/" + name + ".BAK") == DatabaseBytes(records))
              << context << " " << name << ".BAK";
        }
        // A skipped area's file is as it was, byte for byte.
        for (const auto& [name, records] : Databases()) {
          if (result.console.find("DATA\\" + name + ".DIR unchanged") == std::string::npos)
            continue;
          ++skipped_runs;
          EXPECT_TRUE(board.ReadFile("DATA/" + name + ".DIR") == DatabaseBytes(records))
              << context << " " << name;
        }
        // Every block written is whole, unless the run ended while writing it.
        std::vector<std::string> blocks = ListingBlocks(board.ReadFile("REPORT.TXT"));
        for (size_t i = 0; i < blocks.size(); ++i) {
          if (ended && i + 1 == blocks.size()) continue;
          EXPECT_EQ(WhyNotWhole(blocks[i]), "") << context << ": block " << i;
        }
      });
  EXPECT_GT(swept, 100);
  EXPECT_GT(skipped_runs, 20);
  EXPECT_GT(backups_seen, 100);
}

TEST(FaultSweepTest, ARunOnManyThreadsKeepsEveryRecordWhateverFails) {
  // The files found are opened ahead on four threads, so the calls come in
  // no fixed order: each run is checked for what every run must leave.
  const std::vector<std::string> arguments = {"--threads=4", "/R=REPORT.TXT"};
  BoardFixture clean;
  BuildBoard(clean);
  CountedRun expected = clean.RunCountingCalls(arguments, kAllHostCalls);
  int swept = SweepEveryCall(BuildBoard, arguments, expected.calls, kWrites,
                             [&](const BoardFixture& board, FaultHost&, const RunResult& result,
                                 const Fault&, const std::string& context) {
                               EXPECT_EQ(LongFaceStatusFault(result.exit_code, result.console), "")
                                   << context;
                               ExpectBoardWhole(board, context);
                             });
  EXPECT_GT(swept, 100);
}

TEST(FaultSweepTest, InterruptedCallsAreRetriedWithoutChangingTheRun) {
  BoardFixture clean;
  BuildBoard(clean);
  CountedRun expected = clean.RunCountingCalls(kMaintenanceRun, kAllHostCalls);
  const uint64_t calls = expected.calls;
  for (uint64_t n = 1; n <= calls; ++n) {
    BoardFixture board;
    BuildBoard(board);
    FaultHost host;
    // Close is left out: an interrupted close has closed its descriptor.
    host.Arm(kAllHostCalls & ~static_cast<unsigned>(HostCall::Close), n, EINTR);
    RunResult result = board.RunInProcess(kMaintenanceRun, &host);
    std::string context = "EINTR at call " + std::to_string(n);
    EXPECT_EQ(result.console, expected.run.console) << context;
    EXPECT_TRUE(board.ReadFile("REPORT.TXT") == clean.ReadFile("REPORT.TXT")) << context;
    for (const auto& [name, records] : Databases()) {
      EXPECT_TRUE(board.ReadFile("DATA/" + name + ".DIR") ==
                  clean.ReadFile("DATA/" + name + ".DIR"))
          << context << " " << name;
    }
  }
}

// Each .DIR of the sweep's board and its backup, which a run with --backup
// makes beside it under the .DIR's own name, BAK in place of DIR.
const std::map<std::string, std::string> kBackups = {{"DATA/GENERAL.DIR", "DATA/GENERAL.BAK"},
                                                     {"DATA/utils.DIR", "DATA/utils.BAK"},
                                                     {"DATA/GAMES.DIR", "DATA/GAMES.BAK"}};
const std::vector<std::string> kBackedUpRun = {"/R=REPORT.TXT", "--backup"};
const std::string kBackupFailed = "ERROR - Unable to write backup ";
const std::set<std::string> kBackupFailures = {
    kBackupFailed + "GENERAL.BAK; GENERAL.DIR is left as it was.\r\n",
    kBackupFailed + "utils.BAK; utils.DIR is left as it was.\r\n",
    kBackupFailed + "GAMES.BAK; GAMES.DIR is left as it was.\r\n"};

// Checks that `tail` is the unrecoverable line of `condition`, naming one
// of the backup's files (the .DIR, its .BAK or its temporary) in the data
// directory and the host call that failed.
void ExpectBackupFileNamed(const std::string& tail, int condition, const std::string& context) {
  static const std::regex kLine(
      "Unrecoverable error #([0-9]+) encountered on 'DATA\\\\([A-Za-z]+)\\.(DIR|BAK|\\$\\$\\$)' "
      "\\(([a-z0-9]+): [^)]+\\)\\.\\.\\.  Exiting\\.\r\n\r\n");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(tail, match, kLine)) << context << ": " << tail;
  EXPECT_EQ(std::atoi(match[1].str().c_str()), condition) << context;
}

// The sweep's board with the backups an earlier run left.
void BuildBackedUpBoard(const BoardFixture& board) {
  BuildBoard(board);
  for (const auto& [database, backup] : kBackups) board.WriteFile(backup, "older " + backup);
}

// Checks, beside ExpectBoardWhole, that each backup is the older one or the
// whole .DIR from before the run, the latter whenever the .DIR was written,
// and that no temporary is left.
void ExpectBackupsWhole(const BoardFixture& board, const std::string& context) {
  for (const auto& [name, records] : Databases()) {
    const std::string database = "DATA/" + name + ".DIR";
    const std::string old_file = DatabaseBytes(records);
    const std::string& backup = kBackups.at(database);
    const std::string saved = board.ReadFile(backup);
    EXPECT_TRUE(saved == "older " + backup || saved == old_file) << context << " " << backup;
    if (board.ReadFile(database) != old_file) {
      EXPECT_EQ(saved, old_file) << context << ": " << database << " written before its backup";
    }
  }
  for (const auto& [path, content] : ReadTree(board)) {
    EXPECT_FALSE(path.ends_with(".$$$")) << context << ": " << path << " left";
  }
}

TEST(FaultSweepTest, EveryFailingCallOfABackupLeavesTheOldBackupOrTheNewOneWhole) {
  BoardFixture clean;
  BuildBackedUpBoard(clean);
  CountedRun expected = clean.RunCountingCalls(kBackedUpRun, kAllHostCalls);
  ASSERT_EQ(expected.run.console.find(kUnrecoverableStart), std::string::npos);
  for (const auto& [name, records] : Databases()) {
    const std::string database = "DATA/" + name + ".DIR";
    ASSERT_NE(clean.ReadFile(database), DatabaseBytes(records)) << database;
    ASSERT_EQ(clean.ReadFile(kBackups.at(database)), DatabaseBytes(records)) << database;
  }

  int backups_failed = 0;
  int swept = SweepEveryCall(
      BuildBackedUpBoard, kBackedUpRun, expected.calls, kWrites,
      [&](const BoardFixture& board, FaultHost&, const RunResult& result, const Fault& fault,
          const std::string& context) {
        EXPECT_EQ(LongFaceStatusFault(result.exit_code, result.console), "") << context;
        ExpectBoardWhole(board, context);
        ExpectBackupsWhole(board, context);
        int condition = FinalCondition(result.console);
        if (condition != 0) {
          EXPECT_TRUE(fault.conditions.count(condition)) << context << " ended with #" << condition;
        }
        size_t line = result.console.find(kBackupFailed);
        if (line != std::string::npos) {
          ++backups_failed;
          size_t end = result.console.find("\r\n", line) + 2;
          EXPECT_TRUE(kBackupFailures.count(result.console.substr(line, end - line))) << context;
          ExpectBackupFileNamed(result.console.substr(end), condition, context);
        }
      });
  EXPECT_GT(swept, 100);
  // Each of the three backups makes a dozen host calls or more, each failed
  // by every fault but the short write.
  EXPECT_GT(backups_failed, 3 * 12 * 5);
}

TEST(FaultSweepTest, InterruptedCallsOfABackupAreRetriedWithoutChangingTheRun) {
  BoardFixture clean;
  BuildBackedUpBoard(clean);
  CountedRun expected = clean.RunCountingCalls(kBackedUpRun, kAllHostCalls);
  const Tree expected_tree = ReadTree(clean);
  for (uint64_t n = 1; n <= expected.calls; ++n) {
    BoardFixture board;
    BuildBackedUpBoard(board);
    FaultHost host;
    host.Arm(kAllHostCalls & ~static_cast<unsigned>(HostCall::Close), n, EINTR);
    RunResult result = board.RunInProcess(kBackedUpRun, &host);
    std::string context = "EINTR at call " + std::to_string(n);
    EXPECT_EQ(result.console, expected.run.console) << context;
    EXPECT_TRUE(ReadTree(board) == expected_tree) << context;
  }
}

TEST(FaultSweepTest, SortWriteBackThatFailsPutsTheLoadOrderBack) {
  // Every positioned write fails from the N-th on, restores included: the
  // file may then hold the new order only if the whole of it was written.
  for (uint64_t n = 1; n <= 3; ++n) {
    BoardFixture board;
    BuildBoard(board);
    FaultHost host;
    host.Arm(static_cast<unsigned>(HostCall::PWrite), n, EIO, false, /*persistent=*/true);
    RunResult result = board.RunInProcess({"/NOSIZE"}, &host);
    std::string context = "persistent EIO from write " + std::to_string(n);
    EXPECT_EQ(result.exit_code, 0) << context;
    EXPECT_TRUE(result.console.ends_with("Sorting... " + Unrecoverable(57))) << context << ":\n"
                                                                             << result.console;
    ExpectBoardWhole(board, context);
  }
}

}  // namespace
}  // namespace kordelan::testing

namespace kordelan::testing {
namespace {

// An area whose directory holds files of two of its records (the third's is
// gone) and two uploads, one that the directory's FILES.BBS describes with
// an extended line, and an area whose .ext holds the entry of its record
// whose file is gone.
void BuildUploadBoard(const BoardFixture& board) {
  board.MakeDirectory("DATA");
  board.WriteFile("CHAIN.TXT", ChainBytes("DATA\\"));
  board.WriteFile("DATA/DIRS.DAT", AreaListBytes({{"Uploads", "UP", "dl/up/"}}));
  board.WriteFile("DATA/UP.DIR", DatabaseBytes({Record("ONE     .ZIP"), Record("GONE    .ZIP"),
                                                Record("TWO     .ZIP")}));
  ExtendedDescriptions extended;
  PutExtendedDescription(&extended, "GONE    .ZIP", "gone\n");
  PutExtendedDescription(&extended, "ONE     .ZIP", "one\n");
  board.WriteFile("DATA/UP.ext", EncodeExtendedDescriptions(extended));
  board.WriteFile("dl/up/FILES.BBS", "NEW.ZIP A new file\r\n | with more\r\n");
  for (const char* name : {"one.zip", "two.zip", "new.zip", "more.zip", "FILES.BBS"}) {
    const std::string path = board.Path(std::string("dl/up/") + name);
    if (std::string(name) != "FILES.BBS") board.WriteFile(std::string("dl/up/") + name, name);
    const struct timespec settled[2] = {{kFixtureTime - 3600, 0}, {kFixtureTime - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), settled, 0), 0) << name;
  }
}

// Every record the area held is there once but the one whose file is
// gone, and every upload at most once; the .ext names no record that is
// not there, and no name twice.
void ExpectUploadAreaWhole(const BoardFixture& board, const std::string& context) {
  std::map<std::string, int> names;
  for (const FileRecord& record : RecordsOf(board.ReadFile("DATA/UP.DIR")))
    ++names[FileName(record)];
  for (const char* kept : {"ONE     .ZIP", "TWO     .ZIP"}) {
    EXPECT_EQ(names[kept], 1) << context << ": " << kept;
  }
  for (const auto& [name, count] : names) {
    EXPECT_LE(count, 1) << context << ": " << name << " doubled";
    const bool known = name == "ONE     .ZIP" || name == "TWO     .ZIP" || name == "GONE    .ZIP" ||
                       name == "NEW     .ZIP" || name == "MORE    .ZIP";
    EXPECT_TRUE(known) << context << ": " << name;
  }
  std::set<std::string> entries;
  for (const ExtendedDescription& entry :
       DecodeExtendedDescriptions(board.ReadFile("DATA/UP.ext")).entries) {
    EXPECT_TRUE(entries.insert(entry.name).second) << context << ": " << entry.name << " twice";
    EXPECT_EQ(names.count(entry.name), 1u) << context << ": an entry of " << entry.name;
  }
}

TEST(FaultSweepTest, AddingAndPackingNeverLeaveARecordLostOrAnEntryWithoutItsRecord) {
  const std::vector<std::string> run = {"--area-paths", "--add-orphans", "--pack", "--settle=0",
                                        "--pack-force"};
  BoardFixture clean;
  BuildUploadBoard(clean);
  CountedRun expected = clean.RunCountingCalls(run, kAllHostCalls);
  ASSERT_NE(expected.run.console.find("Added 2, removed 1."), std::string::npos)
      << expected.run.console;
  ExpectUploadAreaWhole(clean, "without a fault");
  int swept = SweepEveryCall(BuildUploadBoard, run, expected.calls, kWrites,
                             [&](const BoardFixture& board, FaultHost&, const RunResult& result,
                                 const Fault&, const std::string& context) {
                               EXPECT_EQ(LongFaceStatusFault(result.exit_code, result.console), "")
                                   << context;
                               ExpectUploadAreaWhole(board, context);
                             });
  EXPECT_GT(swept, 100);
}

}  // namespace
}  // namespace kordelan::testing
