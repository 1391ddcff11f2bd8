// Measures what a SIGKILL in the middle of a run can do to the databases: a
// large board is sorted again and again by runs killed at random moments,
// and after each kill every .DIR file is checked for lost or doubled
// records. Prints how often a file was left damaged. Not a pass/fail test.
//   kill_bench PROGRAM [TRIALS] [AREAS]
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

#include "boarddata/record_builder.h"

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

double RunOnce(const std::string& program, const fs::path& root, const char* option,
               int kill_after_us) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(root.c_str()) != 0) ::_exit(127);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::execl(program.c_str(), program.c_str(), option, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (kill_after_us >= 0) {
    std::this_thread::sleep_for(std::chrono::microseconds(kill_after_us));
    ::kill(pid, SIGKILL);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kill_bench PROGRAM [TRIALS] [AREAS]\n");
    return 2;
  }
  std::string program = fs::absolute(argv[1]).string();
  int trials = argc > 2 ? std::atoi(argv[2]) : 200;
  int areas = argc > 3 ? std::atoi(argv[3]) : 300;
  fs::path root = fs::temp_directory_path() / ("kordelan-kill-" + std::to_string(::getpid()));
  fs::remove_all(root);
  auto expected = MakeBoard(root, areas);
  // Alternate methods so that every run rewrites every region.
  const char* options[] = {"/NOSIZE", "/M=D /NOSIZE"};
  double full = RunOnce(program, root, "/NOSIZE", -1);
  std::printf("board: %d areas of %d records; a whole sort run takes %.3f s\n", areas,
              kRecordsPerArea, full);
  std::mt19937 random(2026);
  int damaged_runs = 0;
  int damaged_files = 0;
  for (int t = 0; t < trials; ++t) {
    int kill_after = static_cast<int>(random() % static_cast<unsigned>(full * 1e6));
    RunOnce(program, root, options[t % 2], kill_after);
    int damaged = 0;
    for (const auto& [path, records] : expected) {
      if (Records(Read(path)) != records) ++damaged;
    }
    if (damaged > 0) {
      ++damaged_runs;
      damaged_files += damaged;
      expected.clear();
      expected = MakeBoard(root, areas);  // start again from a whole board
    }
  }
  std::printf(
      "%d runs killed at random moments: %d left a .DIR file with a record lost or doubled "
      "(%d files in all)\n",
      trials, damaged_runs, damaged_files);
  fs::remove_all(root);
  return 0;
}
