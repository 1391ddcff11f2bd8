// Measures what a signal in the middle of a run can do to the databases: a
// large board is sorted again and again by runs stopped at random moments
// (SIGKILL, or SIGINT as Ctrl-C sends it), each followed by one more run,
// which finishes what the stopped run left in its journal; every .DIR file
// is checked for lost or doubled records right after the stop, read under
// its lock as the board would, and again after that run. Prints how often a
// file was left damaged and how many stops caught a journaled write in
// flight. Not a pass/fail test.
//   kill_bench PROGRAM [TRIALS] [AREAS] [KILL|INT] [JOBS]
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/record_builder.h"

namespace {

namespace fs = std::filesystem;
using kordelan::kFileRecordSize;
constexpr int kRecordsPerArea = 910;
constexpr char kDatabaseHeaderByte = 'H';

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// The file's bytes as the board reads them: under its exclusive lock,
// waited for, as soon as it can be had.
std::string ReadUnderLock(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return "";
  ::flock(fd, LOCK_EX);
  std::string bytes = Read(path);
  ::close(fd);
  return bytes;
}

std::multiset<std::string> Records(const std::string& bytes) {
  std::multiset<std::string> records;
  for (size_t at = kFileRecordSize; at + kFileRecordSize <= bytes.size(); at += kFileRecordSize) {
    records.insert(bytes.substr(at, kFileRecordSize));
  }
  return records;
}

std::string AreaName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "AREA%04d", i);
  return name;
}

// A board of `areas` areas of 910 records each, with random names so that
// every sort moves nearly every record.
std::map<fs::path, std::multiset<std::string>> MakeBoard(const fs::path& root, int areas) {
  std::mt19937 random(1991);
  fs::create_directories(root / "DATA");
  std::string chain;
  for (int line = 1; line <= 18; ++line)
    chain += (line == 18 ? "DATA\\" : "X") + std::string("\r\n");
  Write(root / "CHAIN.TXT", chain);
  std::vector<kordelan::AreaRecord> area_list;
  std::map<fs::path, std::multiset<std::string>> expected;
  for (int a = 1; a <= areas; ++a) {
    area_list.push_back(kordelan::BuildAreaRecord({"Area " + std::to_string(a), AreaName(a)}));
    std::vector<kordelan::FileRecord> records;
    for (int r = 0; r < kRecordsPerArea; ++r) {
      std::string name;
      for (int i = 0; i < 8; ++i) name += static_cast<char>('A' + random() % 26);
      records.push_back(kordelan::BuildFileRecord(
          {name + ".ZIP", "Description " + std::to_string(random()), "01/01/93", "UPLOADER"}));
    }
    std::string database =
        kordelan::DatabaseFileBytes(std::string(kFileRecordSize, kDatabaseHeaderByte), records);
    fs::path path = root / "DATA" / (AreaName(a) + ".DIR");
    Write(path, database);
    expected[path] = Records(database);
  }
  Write(root / "DATA" / "DIRS.DAT", kordelan::AreaListFileBytes(area_list));
  return expected;
}

// Runs the program in `root` with `options` (one word each); with
// `stop_after_us` >= 0, sends `stop_signal` that long after the start. The
// console goes to `console` (a file), or nowhere. Returns the run's wall time.
double RunOnce(const std::string& program, const fs::path& root,
               const std::vector<std::string>& options, int stop_signal, int stop_after_us,
               const fs::path& console = "/dev/null") {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(root.c_str()) != 0) ::_exit(127);
    int out = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& option : options) argv.push_back(const_cast<char*>(option.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  if (stop_after_us >= 0) {
    std::this_thread::sleep_for(std::chrono::microseconds(stop_after_us));
    ::kill(pid, stop_signal);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Tally {
  int runs = 0;
  int damaged_runs = 0;
  int damaged_files = 0;
  int caught_in_write = 0;  // the next run found a journal entry to finish
  // Read under the lock right after the stop, before any other run.
  int torn_runs = 0;
  int torn_files = 0;
};

// One worker: its own board, `trials` stopped runs each followed by a run
// that only recovers and lists.
Tally StopRuns(const std::string& program, const fs::path& root, int areas, int trials,
               int stop_signal, double full_run_s, unsigned seed) {
  auto expected = MakeBoard(root, areas);
  const std::vector<std::vector<std::string>> sorts = {{"/NOSIZE"}, {"/M=D", "/NOSIZE"}};
  const std::vector<std::string> recover = {"/NOSORT", "/NOSIZE", "/R=CHECK.TXT"};
  const fs::path console = root / "console.txt";
  std::mt19937 random(seed);
  Tally tally;
  for (int t = 0; t < trials; ++t) {
    int stop_after = static_cast<int>(random() % static_cast<unsigned>(full_run_s * 1e6));
    RunOnce(program, root, sorts[t % 2], stop_signal, stop_after);
    int torn = 0;
    for (const auto& [path, records] : expected) {
      if (Records(ReadUnderLock(path)) != records) ++torn;
    }
    if (torn > 0) {
      ++tally.torn_runs;
      tally.torn_files += torn;
    }
    RunOnce(program, root, recover, 0, -1, console);
    ++tally.runs;
    if (Read(console).find("Recovered ") != std::string::npos) ++tally.caught_in_write;
    int damaged = 0;
    for (const auto& [path, records] : expected) {
      if (Records(Read(path)) != records) ++damaged;
    }
    if (damaged > 0) {
      ++tally.damaged_runs;
      tally.damaged_files += damaged;
      expected = MakeBoard(root, areas);  // start again from a whole board
    }
  }
  return tally;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kill_bench PROGRAM [TRIALS] [AREAS] [KILL|INT] [JOBS]\n");
    return 2;
  }
  std::string program = fs::absolute(argv[1]).string();
  int trials = argc > 2 ? std::atoi(argv[2]) : 200;
  int areas = argc > 3 ? std::atoi(argv[3]) : 300;
  bool interrupt = argc > 4 && std::strcmp(argv[4], "INT") == 0;
  int jobs = argc > 5 ? std::max(1, std::atoi(argv[5])) : 1;
  int stop_signal = interrupt ? SIGINT : SIGKILL;
  fs::path base = fs::temp_directory_path() / ("kordelan-kill-" + std::to_string(::getpid()));
  fs::remove_all(base);
  MakeBoard(base / "timing", areas);
  double full = RunOnce(program, base / "timing", {"/NOSIZE"}, 0, -1);
  std::printf("board: %d areas of %d records; a whole sort run takes %.3f s\n", areas,
              kRecordsPerArea, full);
  std::vector<Tally> tallies(static_cast<size_t>(jobs));
  std::vector<std::thread> workers;
  for (int j = 0; j < jobs; ++j) {
    int share = trials / jobs + (j < trials % jobs ? 1 : 0);
    workers.emplace_back([&, j, share] {
      tallies[static_cast<size_t>(j)] =
          StopRuns(program, base / ("worker" + std::to_string(j)), areas, share, stop_signal, full,
                   2026u + static_cast<unsigned>(j));
    });
  }
  for (std::thread& worker : workers) worker.join();
  Tally total;
  for (const Tally& t : tallies) {
    total.runs += t.runs;
    total.damaged_runs += t.damaged_runs;
    total.damaged_files += t.damaged_files;
    total.caught_in_write += t.caught_in_write;
    total.torn_runs += t.torn_runs;
    total.torn_files += t.torn_files;
  }
  std::printf(
      "read as the board reads them, under each .DIR's lock right after the stop and before any "
      "other run: %d stops left a .DIR with a record lost or doubled (%d files in all)\n",
      total.torn_runs, total.torn_files);
  std::printf(
      "%d runs stopped with %s at random moments, each followed by one more run: %d left a .DIR "
      "file with a record lost or doubled (%d files in all); %d stops caught a journaled write "
      "in flight, which the next run finished\n",
      total.runs, interrupt ? "SIGINT" : "SIGKILL", total.damaged_runs, total.damaged_files,
      total.caught_in_write);
  fs::remove_all(base);
  return 0;
}
