// Runs the program again and again on a live board: node processes add,
// delete and edit records in the areas' .DIR files the way the board's own
// save does, while the program sorts the same files; at the end every .DIR is
// checked for a record lost, doubled or brought back. Exit 0 iff none was.
//   live_board_bench PROGRAM [--areas N] [--nodes N] [--node-writes N] [--kill]
//                    [--no-lock PRELOAD_LIB] [--seed N]
// --kill stops each run with SIGKILL at a random moment within a typical run's
// time; --no-lock runs the program with PRELOAD_LIB (the no_flock_shim
// library) in LD_PRELOAD, so that it takes no lock on a regular file and the
// losses of an unlocked run show. bench/README.md says how to build and run it.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "boarddata/journal_format.h"
#include "support/record_builder.h"

namespace {

namespace fs = std::filesystem;
using kordelan::FileRecord;
using kordelan::kFileRecordSize;

constexpr int kFewestAreas = 100;
constexpr int kDefaultNodes = 4;
constexpr int kMostNodes = 64;
constexpr int kDefaultNodeWrites = 10000;
constexpr int kFewestRecordsPerArea = 20;
constexpr int kMostRecordsPerArea = 80;
constexpr int kLockWaitSeconds = 30;
constexpr int kTimingRuns = 3;          // runs on the idle board that time a whole run
constexpr int kMostNodePauseUs = 2000;  // a node rests 0 to this long between writes
constexpr int kFinalLockTries = 600;    // the final check waits this many tenths of a second
constexpr char kDataDirectory[] = "DATA";
constexpr char kAreaListFile[] = "DIRS.DAT";
constexpr char kDatabaseSuffix[] = ".DIR";
constexpr char kTurnLockFile[] = "nodes.lock";
constexpr char kNodeLogFile[] = "nodes.log";
constexpr char kConsoleFile[] = "console.txt";
constexpr char kUploader[] = "SYSOP #1";
constexpr char kErrorMark[] = "ERROR";

// The header record: its name field holds the marker, its size field the
// number of file records and its upload time the newest record's.
constexpr char kHeaderMarker[] = "|MARKER|";
constexpr size_t kHeaderCountOffset = kordelan::kFileSizeOffset;
constexpr size_t kHeaderTimeOffset = kordelan::kUploadTimeOffset;

// Every record's description begins with its identity: "ID" and 8 digits.
// The records of the first board are numbered from 1; node k numbers its
// own from (k + 1) * kNodeIdBlock.
constexpr char kIdPrefix[] = "ID";
constexpr size_t kIdPrefixWidth = 2;
constexpr size_t kIdDigits = 8;
constexpr uint32_t kNodeIdBlock = 1000000;
constexpr size_t kDescriptionLimit = 55;  // the board cuts descriptions to this

// Upload times are drawn from the 1990s.
constexpr int64_t kFirstUploadTime = 631152000;  // 01/01/90 00:00 UTC
constexpr int64_t kUploadDays = 3650;
constexpr int64_t kSecondsPerDay = 86400;

// A 28-bit permutation of the identities, so that the names' order is
// neither the identities' nor the order in which they were added.
constexpr uint32_t kNameScramble = 0x9E3779B1u;
constexpr uint32_t kNameMask = 0x0FFFFFFFu;

// The sorts the runs take in turn: the name (the default), the description
// in reverse, the description, the upload time in reverse, the upload time.
const std::vector<std::vector<std::string>> kSortWords = {
    {"/M=N"}, {"/M=D", "/B"}, {"/M=D"}, {"/M=U", "/B"}, {"/M=U"}};
constexpr char kNoSize[] = "/NOSIZE";

// One line of the nodes' log: what a node did to which record.
enum class NodeWrite { Add, Delete, Edit };
constexpr char kWriteLetters[] = "ADE";  // by NodeWrite

struct LogEntry {
  NodeWrite kind;
  int area;
  uint32_t id;
  int64_t wait_us;          // how long the node waited for the .DIR's lock
  std::string description;  // the record's new description (none for a delete)
};

struct Options {
  std::string program;
  int areas = kFewestAreas;
  int nodes = kDefaultNodes;
  int node_writes = kDefaultNodeWrites;
  bool kill_runs = false;
  std::string preload;  // the shim to run the program with; empty for none
  unsigned seed = 1;    // of the nodes' choices and the kills' moments
};

// What the board must hold at the end, area by area: the description of each
// record there, and the identities taken out.
struct AreaExpectation {
  std::map<uint32_t, std::string> present;
  std::set<uint32_t> deleted;
};

struct RunTally {
  int runs = 0;
  int killed = 0;
  int ended_well = 0;
  int ended_badly = 0;
  double seconds = 0;
  double longest = 0;
  // Each run's first error line, area numbers left out (and marked when the
  // run was then killed), with its count.
  std::map<std::string, int> errors;
};

struct Damage {
  int64_t records = 0;
  int64_t lost = 0;
  int64_t doubled = 0;
  int64_t resurrected = 0;
  int64_t edits_undone = 0;
  int64_t strangers = 0;  // records with no identity, or one the area never held
  int wrong_lengths = 0;
  int wrong_headers = 0;
  int still_locked = 0;
  bool Any() const {
    return lost + doubled + resurrected + edits_undone + strangers + wrong_lengths + wrong_headers >
           0;
  }
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "live_board_bench: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(3);
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail("cannot write " + path.string());
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// All bytes of the open file `fd`, read from offset 0.
std::string ReadDescriptor(int fd, const fs::path& path) {
  struct stat status;
  if (::fstat(fd, &status) != 0) Fail("fstat " + path.string());
  std::string bytes(static_cast<size_t>(status.st_size), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail("read " + path.string());
    if (got == 0) break;  // shortened since the fstat
    done += static_cast<size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

std::string AreaName(int area) {
  char name[16];
  std::snprintf(name, sizeof name, "AREA%04d", area);
  return name;
}

fs::path DatabasePath(const fs::path& root, int area) {
  return root / kDataDirectory / (AreaName(area) + kDatabaseSuffix);
}

std::string IdText(uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "%s%08" PRIu32, kIdPrefix, id);
  return text;
}

// The stored 8.3 name of record `id`: "A" and 7 hex digits, ".ZIP".
std::string RecordName(uint32_t id) {
  char name[16];
  std::snprintf(name, sizeof name, "A%07" PRIX32 ".ZIP", (id * kNameScramble) & kNameMask);
  return name;
}

std::string Cut(std::string text) {
  if (text.size() > kDescriptionLimit) text.resize(kDescriptionLimit);
  return text;
}

// The identity at the start of `record`'s description, or none.
std::optional<uint32_t> RecordId(const FileRecord& record) {
  const unsigned char* field = &record[kordelan::kDescriptionOffset];
  if (std::memcmp(field, kIdPrefix, kIdPrefixWidth) != 0) return std::nullopt;
  uint32_t id = 0;
  for (size_t i = kIdPrefixWidth; i < kIdPrefixWidth + kIdDigits; ++i) {
    if (field[i] < '0' || field[i] > '9') return std::nullopt;
    id = id * 10 + static_cast<uint32_t>(field[i] - '0');
  }
  return id;
}

std::string RecordDescription(const FileRecord& record) {
  const unsigned char* field = &record[kordelan::kDescriptionOffset];
  const void* end = std::memchr(field, '\0', kordelan::kDescriptionWidth);
  size_t length = end == nullptr
                      ? kordelan::kDescriptionWidth
                      : static_cast<size_t>(static_cast<const unsigned char*>(end) - field);
  return std::string(reinterpret_cast<const char*>(field), length);
}

void SetDescription(FileRecord& record, const std::string& description) {
  unsigned char* field = &record[kordelan::kDescriptionOffset];
  std::memset(field, 0, kordelan::kDescriptionWidth);
  std::memcpy(field, description.data(), std::min(description.size(), kDescriptionLimit));
}

// A new record for `id`, uploaded at a random moment of the 1990s, the date
// field and the upload time telling the same day.
FileRecord NewRecord(uint32_t id, const std::string& description, std::mt19937& random) {
  int64_t day = static_cast<int64_t>(random() % kUploadDays);
  int64_t second = static_cast<int64_t>(random() % kSecondsPerDay);
  time_t when = static_cast<time_t>(kFirstUploadTime + day * kSecondsPerDay + second);
  struct tm calendar;
  ::gmtime_r(&when, &calendar);
  char date[32];
  std::snprintf(date, sizeof date, "%02d/%02d/%02d", calendar.tm_mon + 1, calendar.tm_mday,
                calendar.tm_year % 100);
  kordelan::FileFields fields;
  fields.name = RecordName(id);
  fields.description = description;
  fields.date = date;
  fields.uploader = kUploader;
  fields.downloads = static_cast<int16_t>(random() % 100);
  fields.upload_time = static_cast<int32_t>(when);
  fields.size = static_cast<int32_t>(1000 + random() % 1000000);
  return kordelan::BuildFileRecord(fields);
}

FileRecord HeaderRecord(size_t records, int32_t newest) {
  FileRecord header{};
  std::memcpy(&header[kordelan::kFileNameOffset], kHeaderMarker, std::strlen(kHeaderMarker));
  kordelan::WriteInt32(&header[kHeaderCountOffset], static_cast<int32_t>(records));
  kordelan::WriteInt32(&header[kHeaderTimeOffset], newest);
  return header;
}

std::vector<FileRecord> SplitRecords(const std::string& bytes) {
  std::vector<FileRecord> records;
  for (size_t at = 0; at + kFileRecordSize <= bytes.size(); at += kFileRecordSize) {
    FileRecord record;
    std::memcpy(record.data(), bytes.data() + at, kFileRecordSize);
    records.push_back(record);
  }
  return records;
}

std::string JoinRecords(const std::vector<FileRecord>& records) {
  std::string bytes;
  bytes.reserve(records.size() * kFileRecordSize);
  for (const FileRecord& r : records)
    bytes.append(reinterpret_cast<const char*>(r.data()), r.size());
  return bytes;
}

// Writes the board under `root`: DATA/DIRS.DAT and each area's .DIR, a
// header and some tens of records in random order. Returns what each area
// holds, from 1.
std::vector<AreaExpectation> MakeBoard(const fs::path& root, int areas, int64_t* records) {
  std::mt19937 random(1991);
  fs::create_directories(root / kDataDirectory);
  std::vector<kordelan::AreaRecord> area_list;
  std::vector<AreaExpectation> expected(static_cast<size_t>(areas) + 1);
  uint32_t next_id = 1;
  *records = 0;
  for (int a = 1; a <= areas; ++a) {
    area_list.push_back(kordelan::BuildAreaRecord({"Area " + std::to_string(a), AreaName(a)}));
    int count = kFewestRecordsPerArea +
                static_cast<int>(random() % (kMostRecordsPerArea - kFewestRecordsPerArea + 1));
    std::vector<FileRecord> file(1);
    int32_t newest = 0;
    for (int r = 0; r < count; ++r) {
      uint32_t id = next_id++;
      std::string description = Cut(IdText(id) + " first upload of area " + std::to_string(a));
      file.push_back(NewRecord(id, description, random));
      newest = std::max(newest, kordelan::UploadTime(file.back()));
      expected[static_cast<size_t>(a)].present[id] = description;
    }
    std::shuffle(file.begin() + 1, file.end(), random);
    file[0] = HeaderRecord(file.size() - 1, newest);
    WriteFile(DatabasePath(root, a), JoinRecords(file));
    *records += count;
  }
  WriteFile(root / kDataDirectory / kAreaListFile, kordelan::AreaListFileBytes(area_list));
  return expected;
}

int64_t MicrosecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

// flock with its interruptions retried.
int LockFile(int fd, int operation) {
  int result;
  do result = ::flock(fd, operation);
  while (result != 0 && errno == EINTR);
  return result;
}

// One node of the board: `writes` saves, each an add, a delete or an edit of
// one record of a random area, made as the board's save makes them (the
// whole file written from offset 0 under the .DIR's lock, and after the
// unlock a truncate by path). A turn lock shared by the nodes keeps them from
// racing each other, so any loss is the program's. Each save is logged, in
// the order of the turns, before the turn is let go.
[[noreturn]] void RunNode(const fs::path& base, const fs::path& root, int node, int areas,
                          int writes, unsigned seed) {
  std::mt19937 random(seed * 7919u + static_cast<unsigned>(node));
  fs::path turn_path = base / kTurnLockFile;
  int turn = ::open(turn_path.c_str(), O_RDWR | O_CREAT, 0644);
  if (turn < 0) Fail("open " + turn_path.string());
  fs::path log_path = base / kNodeLogFile;
  int log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (log < 0) Fail("open " + log_path.string());
  uint32_t next_id = static_cast<uint32_t>(node + 1) * kNodeIdBlock;
  for (int w = 0; w < writes; ++w) {
    if (LockFile(turn, LOCK_EX) != 0) Fail("flock " + turn_path.string());
    int area = 1 + static_cast<int>(random() % static_cast<unsigned>(areas));
    fs::path path = DatabasePath(root, area);
    int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0) Fail("open " + path.string());
    auto asked = std::chrono::steady_clock::now();
    if (LockFile(fd, LOCK_EX) != 0) Fail("flock " + path.string());
    int64_t wait_us = MicrosecondsSince(asked);
    std::vector<FileRecord> file = SplitRecords(ReadDescriptor(fd, path));
    if (file.empty()) file.push_back(HeaderRecord(0, 0));
    // The records whose identity can be read; a node touches no other.
    std::vector<size_t> known;
    for (size_t i = 1; i < file.size(); ++i) {
      if (RecordId(file[i])) known.push_back(i);
    }
    NodeWrite kind = static_cast<NodeWrite>(random() % 3);
    if (kind != NodeWrite::Add && known.empty()) kind = NodeWrite::Add;
    if (kind == NodeWrite::Delete && file.size() <= 2) kind = NodeWrite::Add;
    LogEntry entry{kind, area, 0, wait_us, ""};
    if (kind == NodeWrite::Add) {
      entry.id = next_id++;
      entry.description = Cut(IdText(entry.id) + " added by node " + std::to_string(node));
      FileRecord record = NewRecord(entry.id, entry.description, random);
      int32_t newest =
          std::max(kordelan::ReadInt32(&file[0][kHeaderTimeOffset]), kordelan::UploadTime(record));
      kordelan::WriteInt32(&file[0][kHeaderTimeOffset], newest);
      file.insert(file.begin() + 1, record);
    } else {
      size_t at = known[random() % known.size()];
      entry.id = *RecordId(file[at]);
      if (kind == NodeWrite::Delete) {
        file.erase(file.begin() + static_cast<std::ptrdiff_t>(at));
      } else {
        entry.description = Cut(IdText(entry.id) + " edited by node " + std::to_string(node) +
                                " in write " + std::to_string(w));
        SetDescription(file[at], entry.description);
      }
    }
    std::memcpy(&file[0][kordelan::kFileNameOffset], kHeaderMarker, std::strlen(kHeaderMarker));
    kordelan::WriteInt32(&file[0][kHeaderCountOffset], static_cast<int32_t>(file.size() - 1));
    std::string bytes = JoinRecords(file);
    ssize_t wrote = ::pwrite(fd, bytes.data(), bytes.size(), 0);
    if (wrote != static_cast<ssize_t>(bytes.size())) Fail("write " + path.string());
    LockFile(fd, LOCK_UN);
    ::close(fd);
    if (::truncate(path.c_str(), static_cast<off_t>(bytes.size())) != 0) {
      Fail("truncate " + path.string());
    }
    std::string line = std::string(1, kWriteLetters[static_cast<int>(kind)]) + ' ' +
                       std::to_string(area) + ' ' + std::to_string(entry.id) + ' ' +
                       std::to_string(wait_us) + ' ' + entry.description + '\n';
    if (::write(log, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      Fail("write " + log_path.string());
    }
    LockFile(turn, LOCK_UN);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % (kMostNodePauseUs + 1)));
  }
  ::_exit(0);
}

std::vector<LogEntry> ReadNodeLog(const fs::path& path) {
  std::vector<LogEntry> entries;
  std::istringstream lines(ReadFile(path));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    char letter = 0;
    LogEntry entry{NodeWrite::Add, 0, 0, 0, ""};
    fields >> letter >> entry.area >> entry.id >> entry.wait_us;
    size_t kind = std::string_view(kWriteLetters).find(letter);
    if (!fields || kind == std::string_view::npos) {
      std::fprintf(stderr, "live_board_bench: unreadable log line: %s\n", line.c_str());
      std::exit(3);
    }
    entry.kind = static_cast<NodeWrite>(kind);
    fields.get();  // the blank before the description
    std::getline(fields, entry.description);
    entries.push_back(entry);
  }
  return entries;
}

struct RunResult {
  int status = 0;
  double seconds = 0;
};

// Runs the program once in `root` with `words`, its console to the console
// file; with `kill_after_us` >= 0, sends SIGKILL that long after the start.
RunResult RunProgram(const Options& options, const fs::path& root,
                     const std::vector<std::string>& words, int64_t kill_after_us) {
  std::vector<std::string> environment = {"PATH=/usr/bin:/bin"};
  if (!options.preload.empty()) environment.push_back("LD_PRELOAD=" + options.preload);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    if (::chdir(root.c_str()) != 0) ::_exit(127);
    int out = ::open(kConsoleFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) ::_exit(127);
    ::dup2(out, 1);
    ::dup2(out, 2);
    std::vector<char*> argv = {const_cast<char*>(options.program.c_str())};
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& variable : environment)
      envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    ::execve(options.program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  if (kill_after_us >= 0) {
    // Until it is waited for, the pid stays the program's, even when it has
    // ended: the signal can reach no other process.
    std::this_thread::sleep_for(std::chrono::microseconds(kill_after_us));
    ::kill(pid, SIGKILL);
  }
  RunResult result;
  while (::waitpid(pid, &result.status, 0) < 0) {
    if (errno != EINTR) Fail("waitpid");
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

// The lines of the console that hold an error, in order.
std::vector<std::string> ErrorLines(const fs::path& console) {
  std::vector<std::string> errors;
  std::istringstream lines(ReadFile(console));
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find(kErrorMark) != std::string::npos) errors.push_back(line);
  }
  return errors;
}

// The first line of the console that holds an error, or "".
std::string FirstErrorLine(const fs::path& console) {
  std::vector<std::string> errors = ErrorLines(console);
  return errors.empty() ? "" : errors.front();
}

// `line` with each area's number in it written "####", so that the same
// message about different areas is counted as one.
std::string WithoutAreaNumbers(std::string line) {
  const std::string prefix = "AREA";
  for (size_t at = line.find(prefix); at != std::string::npos; at = line.find(prefix, at + 1)) {
    for (size_t i = at + prefix.size();
         i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i) {
      line[i] = '#';
    }
  }
  return line;
}

void CountRun(const RunResult& run, const fs::path& console, RunTally* tally) {
  ++tally->runs;
  tally->seconds += run.seconds;
  tally->longest = std::max(tally->longest, run.seconds);
  std::string error = WithoutAreaNumbers(FirstErrorLine(console));
  if (WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGKILL) {
    ++tally->killed;
    if (!error.empty()) ++tally->errors["(killed) " + error];
    return;
  }
  if (WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0 && error.empty()) {
    ++tally->ended_well;
    return;
  }
  ++tally->ended_badly;
  if (error.empty()) {
    error = WIFEXITED(run.status) ? "exit status " + std::to_string(WEXITSTATUS(run.status))
                                  : "signal " + std::to_string(WTERMSIG(run.status));
  }
  ++tally->errors[error];
}

// The program's words for one run: the data directory, the lock's wait when
// the program takes one, the sort of `turn`, and no sizes.
std::vector<std::string> RunWords(bool lock_wait, size_t turn) {
  std::vector<std::string> words = {std::string("--data-dir=") + kDataDirectory};
  if (lock_wait) words.push_back("--lock-wait=" + std::to_string(kLockWaitSeconds));
  const std::vector<std::string>& sort = kSortWords[turn % kSortWords.size()];
  words.insert(words.end(), sort.begin(), sort.end());
  words.push_back(kNoSize);
  return words;
}

// Checks every area's .DIR against what it must hold, each read under the
// .DIR's lock as the board reads it.
Damage CheckBoard(const fs::path& root, const std::vector<AreaExpectation>& expected) {
  Damage damage;
  for (size_t a = 1; a < expected.size(); ++a) {
    fs::path path = DatabasePath(root, static_cast<int>(a));
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) Fail("open " + path.string());
    bool locked = false;
    for (int attempt = 0; attempt < kFinalLockTries && !locked; ++attempt) {
      locked = LockFile(fd, LOCK_EX | LOCK_NB) == 0;
      if (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!locked) ++damage.still_locked;  // read anyway, and say so
    std::string bytes = ReadDescriptor(fd, path);
    if (locked) LockFile(fd, LOCK_UN);
    ::close(fd);
    std::vector<FileRecord> file = SplitRecords(bytes);
    if (bytes.size() % kFileRecordSize != 0) ++damage.wrong_lengths;
    if (file.empty() ||
        std::memcmp(&file[0][kordelan::kFileNameOffset], kHeaderMarker,
                    std::strlen(kHeaderMarker)) != 0 ||
        kordelan::ReadInt32(&file[0][kHeaderCountOffset]) !=
            static_cast<int32_t>(file.size()) - 1) {
      ++damage.wrong_headers;
    }
    const AreaExpectation& area = expected[a];
    std::map<uint32_t, std::vector<std::string>> found;
    for (size_t i = 1; i < file.size(); ++i) {
      ++damage.records;
      std::optional<uint32_t> id = RecordId(file[i]);
      if (!id) {
        ++damage.strangers;
        continue;
      }
      found[*id].push_back(RecordDescription(file[i]));
    }
    for (const auto& [id, description] : area.present) {
      auto copies = found.find(id);
      if (copies == found.end()) {
        ++damage.lost;
        continue;
      }
      damage.doubled += static_cast<int64_t>(copies->second.size()) - 1;
      if (copies->second.front() != description) ++damage.edits_undone;
    }
    for (const auto& [id, copies] : found) {
      if (area.present.count(id) != 0) continue;
      int64_t n = static_cast<int64_t>(copies.size());
      if (area.deleted.count(id) != 0) {
        damage.resurrected += n;
      } else {
        damage.strangers += n;
      }
    }
  }
  return damage;
}

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: live_board_bench PROGRAM [--areas N (at least %d)] [--nodes N] "
               "[--node-writes N] [--kill] [--no-lock PRELOAD_LIB] [--seed N]\n",
               kFewestAreas);
  std::exit(2);
}

int NumberArgument(int argc, char** argv, int* i) {
  if (*i + 1 >= argc) Usage();
  char* end = nullptr;
  long value = std::strtol(argv[++*i], &end, 10);
  if (*end != '\0' || value < 1 || value > 100000000) Usage();
  return static_cast<int>(value);
}

Options TakeOptions(int argc, char** argv) {
  if (argc < 2) Usage();
  Options options;
  options.program = fs::absolute(argv[1]).string();
  for (int i = 2; i < argc; ++i) {
    std::string word = argv[i];
    if (word == "--areas") {
      options.areas = NumberArgument(argc, argv, &i);
    } else if (word == "--nodes") {
      options.nodes = NumberArgument(argc, argv, &i);
    } else if (word == "--node-writes") {
      options.node_writes = NumberArgument(argc, argv, &i);
    } else if (word == "--seed") {
      options.seed = static_cast<unsigned>(NumberArgument(argc, argv, &i));
    } else if (word == "--kill") {
      options.kill_runs = true;
    } else if (word == "--no-lock" && i + 1 < argc) {
      options.preload = fs::absolute(argv[++i]).string();
    } else {
      Usage();
    }
  }
  bool ids_fit = static_cast<int64_t>(options.areas) * kMostRecordsPerArea < kNodeIdBlock &&
                 options.node_writes / options.nodes < static_cast<int>(kNodeIdBlock);
  if (options.areas < kFewestAreas || options.nodes > kMostNodes || !ids_fit) Usage();
  if (!options.preload.empty() && !fs::is_regular_file(options.preload)) {
    std::fprintf(stderr, "live_board_bench: no library %s\n", options.preload.c_str());
    std::exit(2);
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  Options options = TakeOptions(argc, argv);
  fs::path base = fs::temp_directory_path() / ("kordelan-live-" + std::to_string(::getpid()));
  fs::remove_all(base);
  fs::path root = base / "board";
  int64_t first_records = 0;
  std::vector<AreaExpectation> expected = MakeBoard(root, options.areas, &first_records);
  const fs::path console = root / kConsoleFile;

  // Runs on the idle board: whether the program takes --lock-wait, how long
  // a whole run takes, and that the runs alone leave every record whole.
  bool lock_wait = true;
  std::vector<double> idle_times;
  for (int t = 0; t < kTimingRuns; ++t) {
    RunResult run = RunProgram(options, root, RunWords(lock_wait, static_cast<size_t>(t)), -1);
    std::string error = FirstErrorLine(console);
    if (lock_wait && error.find("--lock-wait") != std::string::npos) {
      std::printf("note: the program refuses --lock-wait (\"%s\"); running it without\n",
                  error.c_str());
      lock_wait = false;
      --t;
      continue;
    }
    if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0 || !error.empty()) {
      std::printf("a run on the idle board failed (status %d): %s\n%s", run.status, error.c_str(),
                  ReadFile(console).c_str());
      return 3;
    }
    idle_times.push_back(run.seconds);
  }
  std::sort(idle_times.begin(), idle_times.end());
  double idle_run = idle_times[idle_times.size() / 2];
  if (CheckBoard(root, expected).Any()) {
    std::printf("runs on the idle board alone damaged it; board kept in %s\n", base.c_str());
    return 1;
  }
  std::printf("board: %d areas, %" PRId64
              " records; a whole run on the idle board takes %.3f s; seed %u\n",
              options.areas, first_records, idle_run, options.seed);
  std::string command = options.program + " --data-dir=" + kDataDirectory;
  if (lock_wait) command += " --lock-wait=" + std::to_string(kLockWaitSeconds);
  command += std::string(" SORT ") + kNoSize;
  if (!options.preload.empty()) command += ", LD_PRELOAD=" + options.preload;
  std::printf("program: %s\n", command.c_str());
  std::fflush(stdout);

  std::vector<pid_t> nodes;
  for (int n = 0; n < options.nodes; ++n) {
    int share = options.node_writes / options.nodes + (n < options.node_writes % options.nodes);
    pid_t pid = ::fork();
    if (pid < 0) Fail("fork");
    if (pid == 0) RunNode(base, root, n, options.areas, share, options.seed);
    nodes.push_back(pid);
  }

  // The program again and again while the nodes write. With --kill, the
  // first runs go unkilled and time a run on the live board; the others are
  // each killed at a random moment within the longer of the two times.
  std::mt19937 random(options.seed);
  RunTally tally;
  int failed_nodes = 0;
  double live_run = 0;
  std::vector<double> live_times;
  for (size_t turn = 0; !nodes.empty(); ++turn) {
    int64_t kill_after_us = -1;
    if (options.kill_runs && live_times.size() >= static_cast<size_t>(kTimingRuns)) {
      kill_after_us = static_cast<int64_t>(random() % static_cast<unsigned>(live_run * 1e6 + 1));
    }
    RunResult run = RunProgram(options, root, RunWords(lock_wait, turn), kill_after_us);
    CountRun(run, console, &tally);
    if (options.kill_runs && kill_after_us < 0) {
      live_times.push_back(run.seconds);
      if (live_times.size() == static_cast<size_t>(kTimingRuns)) {
        std::sort(live_times.begin(), live_times.end());
        live_run = std::max(idle_run, live_times[live_times.size() / 2]);
      }
    }
    for (auto node = nodes.begin(); node != nodes.end();) {
      int status = 0;
      if (::waitpid(*node, &status, WNOHANG) == *node) {
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed_nodes;
        node = nodes.erase(node);
      } else {
        ++node;
      }
    }
  }

  std::vector<LogEntry> log = ReadNodeLog(base / kNodeLogFile);
  int64_t kinds[3] = {0, 0, 0};
  int64_t longest_wait_us = 0;
  int64_t total_wait_us = 0;
  for (const LogEntry& entry : log) {
    ++kinds[static_cast<int>(entry.kind)];
    longest_wait_us = std::max(longest_wait_us, entry.wait_us);
    total_wait_us += entry.wait_us;
    AreaExpectation& area = expected[static_cast<size_t>(entry.area)];
    if (entry.kind == NodeWrite::Delete) {
      area.present.erase(entry.id);
      area.deleted.insert(entry.id);
    } else {
      area.present[entry.id] = entry.description;
    }
  }
  Damage damage = CheckBoard(root, expected);
  int64_t journal_left = 0;
  std::error_code ignored;
  fs::path journal = root / kDataDirectory / kordelan::kJournalFile;
  if (fs::exists(journal, ignored))
    journal_left = static_cast<int64_t>(fs::file_size(journal, ignored));

  std::printf("node writes: %zu by %d nodes (%" PRId64 " adds, %" PRId64 " deletes, %" PRId64
              " edits); wait for a .DIR lock: longest %.1f ms, mean %.3f ms\n",
              log.size(), options.nodes, kinds[0], kinds[1], kinds[2], longest_wait_us / 1e3,
              log.empty() ? 0.0 : total_wait_us / 1e3 / static_cast<double>(log.size()));
  if (failed_nodes > 0) std::printf("nodes that failed: %d\n", failed_nodes);
  std::printf(
      "program runs: %d (%d killed, %d ended with status 0 and no ERROR line, %d not); mean %.3f "
      "s, "
      "longest %.3f s",
      tally.runs, tally.killed, tally.ended_well, tally.ended_badly,
      tally.runs == 0 ? 0.0 : tally.seconds / tally.runs, tally.longest);
  if (options.kill_runs) std::printf("; kills within %.3f s of the start", live_run);
  std::printf("\n");
  for (const auto& [error, count] : tally.errors) std::printf("  %d x %s\n", count, error.c_str());
  // What the last run said: an area it left out stays out of every run.
  std::map<std::string, int> last_errors;
  for (const std::string& line : ErrorLines(console)) ++last_errors[WithoutAreaNumbers(line)];
  if (!last_errors.empty()) std::printf("the last run's console:\n");
  for (const auto& [error, count] : last_errors) std::printf("  %d x %s\n", count, error.c_str());
  if (journal_left > 0) std::printf("journal left at the end: %" PRId64 " bytes\n", journal_left);
  if (damage.still_locked > 0) {
    std::printf(".DIR files still locked after %d s, read anyway: %d\n", kFinalLockTries / 10,
                damage.still_locked);
  }
  std::printf("areas: %d, records at the end: %" PRId64 "; lost %" PRId64 ", doubled %" PRId64
              ", resurrected %" PRId64 ", edits undone %" PRId64 ", strangers %" PRId64
              ", wrong lengths %d, wrong headers %d\n",
              options.areas, damage.records, damage.lost, damage.doubled, damage.resurrected,
              damage.edits_undone, damage.strangers, damage.wrong_lengths, damage.wrong_headers);
  bool whole = !damage.Any() && failed_nodes == 0;
  if (whole) {
    std::printf("result: every record whole\n");
    fs::remove_all(base);
    return 0;
  }
  std::printf("result: DAMAGED; the board and the nodes' log are kept in %s\n", base.c_str());
  return 1;
}
