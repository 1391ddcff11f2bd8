// Measures what a signal in the middle of a run can do to the databases: a
// large board is sorted again and again by runs stopped at random moments
// (SIGKILL, or SIGINT as Ctrl-C sends it), each followed by one more run,
// which finishes what the stopped run left in its journal; every .DIR file
// is checked for lost or doubled records right after the stop, read under
// its lock as the board would, and again after that run. Prints how often a
// file was left damaged and how many stops caught a journaled write in
// flight. With UPLOADS, the runs add each area's orphan uploads (a third
// with a FILE_ID.DIZ of several lines, so that extended descriptions are
// written) and pack the records whose files are gone, on a board made
// afresh for every trial; the check then asks that every record kept, added
// or dropped is there at most once (the kept ones exactly once, with their
// bytes), and that every .ext entry names a record of its area. Not a
// pass/fail test.
//   kill_bench PROGRAM [TRIALS] [AREAS] [KILL|INT] [JOBS] [UPLOADS]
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

#include <archive.h>
#include <archive_entry.h>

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

// A CHAIN.TXT whose line 18 names DATA\ as the data directory.
void WriteChain(const fs::path& root) {
  std::string chain;
  for (int line = 1; line <= 18; ++line)
    chain += (line == 18 ? "DATA\\" : "X") + std::string("\r\n");
  Write(root / "CHAIN.TXT", chain);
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
  WriteChain(root);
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

// The uploads board: each area has its own directory under files/, with
// the files of most of its records, none for the rest, and orphans.
constexpr int kUploadRecords = 120;
constexpr int kUploadGone = 20;  // records whose file is not there
constexpr int kUploadOrphans = 30;
constexpr int kUploadDizShare = 3;  // one orphan in this many holds a FILE_ID.DIZ
constexpr size_t kNameBytes = 13;
constexpr size_t kExtNameBytes = 13;
constexpr size_t kExtLengthBytes = 2;

std::string LowerName(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// A zip archive holding `payload` and, when `diz` is not empty, FILE_ID.DIZ.
std::string ZipBytes(const std::string& payload, const std::string& diz) {
  std::vector<char> buffer(64 << 10);
  size_t used = 0;
  struct archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
  auto add = [&](const char* name, const std::string& bytes) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name);
    archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_write_header(a, entry);
    archive_write_data(a, bytes.data(), bytes.size());
    archive_entry_free(entry);
  };
  add("PROGRAM.EXE", payload);
  if (!diz.empty()) add("FILE_ID.DIZ", diz);
  archive_write_close(a);
  archive_write_free(a);
  return std::string(buffer.data(), used);
}

// The names (as records store them) of the .DIR bytes' records, each with
// how often it is there, and each record's bytes without its size.
struct AreaState {
  std::map<std::string, int> names;
  std::map<std::string, std::string> unsized;  // name -> record without its size
};
AreaState StateOf(const std::string& bytes) {
  AreaState state;
  for (size_t at = kFileRecordSize; at + kFileRecordSize <= bytes.size(); at += kFileRecordSize) {
    std::string record = bytes.substr(at, kFileRecordSize);
    std::string name = record.substr(0, record.find('\0'));
    ++state.names[name];
    state.unsized[name] = record.substr(0, kFileRecordSize - 4);
  }
  return state;
}

// What one area of the uploads board must keep.
struct UploadArea {
  fs::path database;
  fs::path extended;
  std::map<std::string, std::string> kept;  // name -> record without its size
  std::set<std::string> may_go;             // records whose file is gone
  std::set<std::string> may_come;           // the orphans' names
};

// Writes the uploads board into `root` (emptied first).
std::vector<UploadArea> MakeUploadBoard(const fs::path& root, int areas) {
  fs::remove_all(root);
  std::mt19937 random(1993);
  fs::create_directories(root / "DATA");
  WriteChain(root);
  std::vector<kordelan::AreaRecord> area_list;
  std::vector<UploadArea> board;
  for (int a = 1; a <= areas; ++a) {
    const std::string directory = "files/" + LowerName(AreaName(a)) + "/";
    fs::create_directories(root / directory);
    area_list.push_back(
        kordelan::BuildAreaRecord({"Area " + std::to_string(a), AreaName(a), directory}));
    UploadArea area;
    area.database = root / "DATA" / (AreaName(a) + ".DIR");
    area.extended = root / "DATA" / (AreaName(a) + ".ext");
    std::vector<kordelan::FileRecord> records;
    std::set<std::string> used;
    auto fresh_name = [&] {
      std::string base;
      do {
        base.clear();
        for (int i = 0; i < 8; ++i) base += static_cast<char>('A' + random() % 26);
      } while (!used.insert(base).second);
      return base;
    };
    for (int r = 0; r < kUploadRecords; ++r) {
      const std::string base = fresh_name();
      const std::string stored = base + ".ZIP";
      kordelan::FileRecord record = kordelan::BuildFileRecord(
          {stored, "Description " + std::to_string(random()), "01/01/93", "UPLOADER"});
      records.push_back(record);
      const std::string bytes(reinterpret_cast<const char*>(record.data()), kFileRecordSize - 4);
      if (r < kUploadGone) {
        area.may_go.insert(stored);
      } else {
        area.kept[stored] = bytes;
        Write(root / directory / LowerName(base + ".zip"), "file " + base);
      }
    }
    for (int o = 0; o < kUploadOrphans; ++o) {
      const std::string base = fresh_name();
      const std::string diz =
          o % kUploadDizShare == 0 ? "Orphan " + base + "\r\nA second line\r\nA third\r\n" : "";
      const fs::path file = root / directory / LowerName(base + ".zip");
      Write(file, ZipBytes("payload " + base, diz));
      fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(24));
      std::string stored = base + ".ZIP";
      area.may_come.insert(stored);
    }
    Write(area.database,
          kordelan::DatabaseFileBytes(std::string(kFileRecordSize, kDatabaseHeaderByte), records));
    board.push_back(std::move(area));
  }
  Write(root / "DATA" / "DIRS.DAT", kordelan::AreaListFileBytes(area_list));
  return board;
}

// The aligned names (up to their NUL) of the .ext bytes' entries.
std::vector<std::string> ExtendedNames(const std::string& bytes) {
  std::vector<std::string> names;
  size_t at = 0;
  while (at + kExtNameBytes + kExtLengthBytes <= bytes.size()) {
    std::string name = bytes.substr(at, kExtNameBytes);
    names.push_back(name.substr(0, name.find('\0')));
    const auto* length = reinterpret_cast<const unsigned char*>(bytes.data() + at + kExtNameBytes);
    at += kExtNameBytes + kExtLengthBytes + static_cast<size_t>(length[0] | (length[1] << 8));
  }
  return names;
}

// Why the area is not as a run that adds and packs may leave it, or "".
std::string UploadAreaFault(const UploadArea& area, const std::string& database,
                            const std::string& extended) {
  AreaState state = StateOf(database);
  for (const auto& [name, bytes] : area.kept) {
    if (state.names[name] != 1)
      return name + " kept " + std::to_string(state.names[name]) + " times";
    std::string now = state.unsized[name];
    // The record's size is refreshed; its other bytes stay.
    if (now != bytes) return name + " changed";
  }
  for (const auto& [name, count] : state.names) {
    if (area.kept.count(name)) continue;
    if (!area.may_go.count(name) && !area.may_come.count(name)) return name + " came from nowhere";
    if (count > 1) return name + " is there " + std::to_string(count) + " times";
  }
  for (const std::string& name : ExtendedNames(extended)) {
    if (state.names.count(name) == 0) return "an .ext entry for " + name + " names no record";
  }
  return "";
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

// One worker of the uploads mode: a fresh board for every trial.
Tally StopUploadRuns(const std::string& program, const fs::path& root, int areas, int trials,
                     int stop_signal, double full_run_s, unsigned seed) {
  const std::vector<std::string> uploads = {"--area-paths", "--add-orphans", "--pack",
                                            "--settle=0"};
  const std::vector<std::string> recover = {"--recover"};
  const fs::path console = root / "console.txt";
  std::mt19937 random(seed);
  Tally tally;
  for (int t = 0; t < trials; ++t) {
    const std::vector<UploadArea> board = MakeUploadBoard(root / "board", areas);
    int stop_after = static_cast<int>(random() % static_cast<unsigned>(full_run_s * 1e6));
    RunOnce(program, root / "board", uploads, stop_signal, stop_after);
    int torn = 0;
    for (const UploadArea& area : board) {
      if (!UploadAreaFault(area, ReadUnderLock(area.database), Read(area.extended)).empty()) {
        ++torn;
      }
    }
    if (torn > 0) {
      ++tally.torn_runs;
      tally.torn_files += torn;
    }
    RunOnce(program, root / "board", recover, 0, -1, console);
    ++tally.runs;
    if (Read(console).find("Recovered ") != std::string::npos) ++tally.caught_in_write;
    int damaged = 0;
    for (const UploadArea& area : board) {
      std::string fault = UploadAreaFault(area, Read(area.database), Read(area.extended));
      if (fault.empty()) continue;
      if (damaged == 0) std::fprintf(stderr, "trial %d: %s\n", t, fault.c_str());
      ++damaged;
    }
    if (damaged > 0) {
      ++tally.damaged_runs;
      tally.damaged_files += damaged;
    }
  }
  return tally;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: kill_bench PROGRAM [TRIALS] [AREAS] [KILL|INT] [JOBS] [UPLOADS]\n");
    return 2;
  }
  std::string program = fs::absolute(argv[1]).string();
  int trials = argc > 2 ? std::atoi(argv[2]) : 200;
  int areas = argc > 3 ? std::atoi(argv[3]) : 300;
  bool interrupt = argc > 4 && std::strcmp(argv[4], "INT") == 0;
  int jobs = argc > 5 ? std::max(1, std::atoi(argv[5])) : 1;
  const bool upload_runs = argc > 6 && std::strcmp(argv[6], "UPLOADS") == 0;
  int stop_signal = interrupt ? SIGINT : SIGKILL;
  fs::path base = fs::temp_directory_path() / ("kordelan-kill-" + std::to_string(::getpid()));
  fs::remove_all(base);
  double full = 0;
  if (upload_runs) {
    MakeUploadBoard(base / "timing", areas);
    full = RunOnce(program, base / "timing",
                   {"--area-paths", "--add-orphans", "--pack", "--settle=0"}, 0, -1);
    std::printf("board: %d areas of %d records, %d gone, %d orphans; a whole run takes %.3f s\n",
                areas, kUploadRecords, kUploadGone, kUploadOrphans, full);
  } else {
    MakeBoard(base / "timing", areas);
    full = RunOnce(program, base / "timing", {"/NOSIZE"}, 0, -1);
    std::printf("board: %d areas of %d records; a whole sort run takes %.3f s\n", areas,
                kRecordsPerArea, full);
  }
  std::vector<Tally> tallies(static_cast<size_t>(jobs));
  std::vector<std::thread> workers;
  for (int j = 0; j < jobs; ++j) {
    int share = trials / jobs + (j < trials % jobs ? 1 : 0);
    workers.emplace_back([&, j, share] {
      const fs::path root = base / ("worker" + std::to_string(j));
      const unsigned seed = 2026u + static_cast<unsigned>(j);
      tallies[static_cast<size_t>(j)] =
          upload_runs ? StopUploadRuns(program, root, areas, share, stop_signal, full, seed)
                      : StopRuns(program, root, areas, share, stop_signal, full, seed);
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
