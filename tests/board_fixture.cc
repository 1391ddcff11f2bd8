// Building fixture boards, running the program on them and reading back
// what a run left, and the test binary's main(), which takes the program's
// path from its first argument.
#include "board_fixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "run/kordelan.h"
#include "support/environment.h"
#include "support/fault_host.h"

namespace kordelan::testing {

namespace {

// Builds throwaway boards on disk, runs the program against them and hands back console text, exit
// codes and file bytes for comparison. Descriptions become fixed-size records, records become
// whole database files, and a fixture writes those under its own temporary root. Run and
// RunWrapped both end in RunCommand, which forks and execs, while RunCountingCalls goes through
// RunInProcess, which calls the program's entry function directly. The path below is shared state:
// main() sets it before the tests start, and RunWrapped reads it.
std::string program_path;

std::string ReadAll(int fd) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    // A signal can interrupt the read before a byte arrives, so EINTR is retried; another error
    // ends the loop like end of file.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  return bytes;
}

}  // namespace

const std::string& ProgramPath() { return program_path; }

FileRecord MakeRecord(const FileEntry& entry, unsigned char fill) {
  return BuildFileRecord(entry, fill);
}

AreaRecord MakeAreaRecord(const Area& area, unsigned char fill) {
  return BuildAreaRecord(area, fill);
}

FileRecord Record(const std::string& name, const std::string& date, const std::string& uploader,
                  int16_t downloads, int32_t size) {
  FileEntry entry;
  entry.name = name;
  entry.date = date;
  entry.uploader = uploader;
  entry.downloads = downloads;
  entry.size = size;
  return MakeRecord(entry);
}

std::vector<FileRecord> Records(const std::vector<FileEntry>& entries, RecordFill fill) {
  std::vector<FileRecord> records;
  for (size_t k = 0; k < entries.size(); ++k) {
    // Records are counted from 1, and the cast wraps the sum modulo 256: with base 250 and step 4,
    // record 1 gets 254 and record 2 gets 258 - 256 = 2.
    int i = static_cast<int>(k) + 1;
    records.push_back(
        MakeRecord(entries[k], static_cast<unsigned char>(fill.base + fill.step * i)));
  }
  return records;
}

std::string DatabaseHeaderBytes() {
  std::string header(kFileRecordSize, '\0');
  // The bytes run from 0xA0 to 0xBE and then start over, so none is NUL or ASCII and record text
  // written over them shows.
  for (size_t i = 0; i < header.size(); ++i) header[i] = static_cast<char>(0xA0 + i % 31);
  return header;
}

std::string DatabaseBytes(const std::vector<FileRecord>& records, const std::string& header) {
  return DatabaseFileBytes(header, records);
}

std::string AreaListBytes(const std::vector<Area>& areas) {
  std::vector<AreaRecord> records;
  for (const Area& a : areas) records.push_back(MakeAreaRecord(a));
  return AreaListFileBytes(records);
}

std::string ChainBytes(const std::string& data_directory, int lines) {
  std::string bytes;
  for (int line = 1; line <= lines; ++line) {
    bytes += line == 18 ? data_directory : "LINE " + std::to_string(line);
    bytes += "\r\n";
  }
  return bytes;
}

std::multiset<std::string> RecordSet(const std::string& file) {
  std::multiset<std::string> records;
  // substr stops at the end of the file: 298 bytes give one record of 144 and one of 10. The
  // multiset keeps duplicates, so a record written twice is noticed.
  for (size_t at = kFileRecordSize; at < file.size(); at += kFileRecordSize) {
    records.insert(file.substr(at, kFileRecordSize));
  }
  return records;
}

std::multiset<std::string> RecordSetWithoutSizes(const std::string& file) {
  std::multiset<std::string> records;
  for (std::string record : RecordSet(file)) {
    // Only a whole record is sure to contain the size field; in a shorter tail the memset could
    // run past the string's end.
    if (record.size() == kFileRecordSize) std::memset(record.data() + kFileSizeOffset, 0, 4);
    records.insert(record);
  }
  return records;
}

std::vector<FileRecord> UsualAreaARecords() {
  return {Record("ZMODEM  .ZIP", "01/01/93", "SYSOP", 1, 100),
          Record("ARCHIVE .ARC", "", "U", 2, 7), Record("README  .TXT", "01/02/93", "SYSOP", 3, 6)};
}

void BuildUsualBoard(const BoardFixture& board) {
  board.WriteBoard(
      {{"Uploads", "A"}, {"Games", "b"}},
      {{"A", UsualAreaARecords()},
       {"b", {Record("DOOM    .ZIP", "", "", 0, 12), Record("CHESS   .ZIP", "", "", 0, 13)}}});
  // On disk zmodem.zip has 31337 bytes against a stored 100 and chess.zip has 0 against 13, while
  // ARCHIVE.ARC and DOOM.ZIP have no file, so one board covers changed, equal, empty and absent
  // files.
  board.WriteFile("zmodem.zip", std::string(31337, 'z'));
  board.WriteFile("README.TXT", "readme");  // its stored size already
  board.WriteFile("chess.zip", "");
}

void BuildWwiv5Board(const BoardFixture& board) {
  board.WriteFile("data/dirs.dat", AreaListBytes({{"Sysop", "sysop", "dloads/sysop/"}}));
  board.WriteFile("data/sysop.dir", DatabaseBytes({Record("UTIL    .ZIP", "", "", 0, 1),
                                                   Record("ALPHA   .ZIP", "", "", 0, 2)}));
  board.WriteFile("dloads/sysop/util.zip", std::string(300, 'u'));
}

JournalEntry AreaAJournalEntry(const BoardFixture& board, const std::vector<FileRecord>& old,
                               const std::vector<FileRecord>& now) {
  // The entry identifies its target by device and inode, so the board must already be written, and
  // A.DIR not yet replaced or resized, when this is called.
  struct stat info;
  EXPECT_EQ(::stat(board.Path("DATA/A.DIR").c_str(), &info), 0);
  JournalEntry entry;
  entry.target_name = "C:\\DATA\\A.DIR";
  entry.target = {info.st_dev, info.st_ino};
  entry.target_length = static_cast<uint64_t>(info.st_size);
  entry.region_offset = kFileRecordSize;
  std::string header = DatabaseHeaderBytes();
  std::memcpy(entry.header_record.data(), header.data(), kFileRecordSize);
  entry.old_bytes = DatabaseBytes(old).substr(kFileRecordSize);
  entry.new_bytes = DatabaseBytes(now).substr(kFileRecordSize);
  return entry;
}

std::string ReadAsTheBoardDoes(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return "";
  ::flock(fd, LOCK_EX);
  std::string bytes;
  char buffer[1 << 16];
  // pread takes its own offset, so a short read just moves `at` on by what came. The lock is asked
  // for without LOCK_NB and therefore blocks until another holder lets go.
  for (off_t at = 0;;) {
    ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
    if (got <= 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
    at += got;
  }
  ::flock(fd, LOCK_UN);
  ::close(fd);
  return bytes;
}

std::vector<FileRecord> RecordsOf(const std::string& file) {
  std::vector<FileRecord> records;
  for (size_t at = kFileRecordSize; at + kFileRecordSize <= file.size(); at += kFileRecordSize) {
    FileRecord record;
    std::memcpy(record.data(), file.data() + at, kFileRecordSize);
    records.push_back(record);
  }
  return records;
}

void SaveAsTheBoardDoes(const std::string& path,
                        const std::function<void(std::vector<FileRecord>&)>& change) {
  int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  // One pread has to take the whole file, so it must fit in 1 MiB; what lies beyond would be
  // missing from the records passed to `change`.
  std::string bytes(1 << 20, '\0');
  ssize_t got = ::pread(fd, bytes.data(), bytes.size(), 0);
  ASSERT_GE(got, 0);
  bytes.resize(static_cast<size_t>(got));
  std::vector<FileRecord> records = RecordsOf(bytes);
  change(records);
  std::string saved = DatabaseBytes(records, bytes.substr(0, kFileRecordSize));
  ASSERT_EQ(::pwrite(fd, saved.data(), saved.size(), 0), static_cast<ssize_t>(saved.size()));
  ::flock(fd, LOCK_UN);
  ::close(fd);
  // Cutting last, outside the lock, leaves a moment when a shrunken file still ends in old
  // records. Going from three records to two writes 432 bytes into a file of 576, and the last 144
  // stay until this call.
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(saved.size())), 0);
}

std::string JournalFileBytes(const std::string& entries) {
  // The explicit length is needed because the text holds NUL bytes: without it the string would
  // end after the 02 byte, at 9 of 16 bytes.
  return std::string("KORDJNLF\x02\0\0\0\0\0\0\0", 16) + entries;
}

std::string RealBoardFile(const std::string& name) {
  // __FILE__ is the source path the compiler was given, so the fixtures are looked up in the
  // source tree. An unreadable one fails the test without stopping it and gives an empty string.
  std::filesystem::path path = std::filesystem::path(__FILE__).parent_path() / "fixtures" / name;
  std::ifstream in(path, std::ios::binary);
  if (!in) ADD_FAILURE() << "cannot read " << path;
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string OldOrNewOrWhy(const std::string& now, const std::string& old_file,
                          const std::string& new_file) {
  // Length is compared with old_file alone, so new_file must be equally long, as it is when a run
  // reorders records or changes their fields.
  if (now.size() != old_file.size()) return "length changed";
  if (now.compare(0, kFileRecordSize, old_file, 0, kFileRecordSize) != 0) return "header changed";
  if (now != old_file && now != new_file) return "records neither all old nor all new";
  return "";
}

BoardFixture::BoardFixture() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kordelan-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
}

BoardFixture::~BoardFixture() {
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

void BoardFixture::WriteFile(const std::string& relative, const std::string& bytes) const {
  std::filesystem::path path = Path(relative);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string BoardFixture::ReadFile(const std::string& relative) const {
  // A file that cannot be opened reads as an empty string, the same as an empty file; Exists tells
  // the two apart.
  std::ifstream in(Path(relative), std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

bool BoardFixture::Exists(const std::string& relative) const {
  return std::filesystem::exists(Path(relative));
}

void BoardFixture::MakeDirectory(const std::string& relative) const {
  std::filesystem::create_directories(Path(relative));
}

void BoardFixture::WriteBoard(
    const std::vector<Area>& areas,
    const std::map<std::string, std::vector<FileRecord>>& databases) const {
  WriteFile("CHAIN.TXT", ChainBytes("DATA\\"));
  WriteFile("DATA/DIRS.DAT", AreaListBytes(areas));
  for (const auto& [name, records] : databases)
    WriteFile("DATA/" + name + ".DIR", DatabaseBytes(records));
}

RunResult BoardFixture::Run(const std::vector<std::string>& arguments,
                            const Environment& environment) const {
  return RunWrapped({}, arguments, environment);
}

RunResult BoardFixture::RunWrapped(const std::vector<std::string>& wrapper,
                                   const std::vector<std::string>& arguments,
                                   const Environment& environment) const {
  std::vector<std::string> command = wrapper;
  command.push_back(program_path);
  return RunCommand(command, arguments, environment);
}

RunResult BoardFixture::RunCommand(const std::vector<std::string>& command,
                                   const std::vector<std::string>& arguments,
                                   const Environment& environment) const {
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    // execve does not search PATH and runs after this chdir, so a relative command would be
    // resolved against the fixture's root. Failing here or in execve gives exit code 127.
    if (::chdir(root_.c_str()) != 0) ::_exit(127);
    std::vector<std::string> words = command;
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> settings;
    // All strings are stored before the next loop takes pointers into them; growing the vector
    // later could move them and leave envp dangling.
    for (const auto& [name, value] : environment) settings.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& s : settings) envp.push_back(s.data());
    envp.push_back(nullptr);
    ::execve(words[0].c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  RunResult result;
  // End of file comes only once every write end is closed, hence the parent's close above. Reading
  // precedes waiting because a child with more output than the pipe holds would block and never
  // exit.
  result.console = ReadAll(out[0]);
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A run ended by a signal is reported as 128 plus the signal number: SIGKILL, 9, gives 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

RunResult BoardFixture::RunInProcess(const std::vector<std::string>& arguments, Host* host,
                                     const Environment& environment) const {
  // An in-memory file takes the console output, since a pipe filled by this same process would
  // block with nobody reading it.
  int console = ::memfd_create("console", MFD_CLOEXEC);
  if (console < 0) throw std::runtime_error("memfd_create failed");
  Invocation invocation;
  invocation.arguments = arguments;
  invocation.environment = MakeEnvironment(environment);
  invocation.working_directory = root_;
  invocation.console_fd = console;
  invocation.host = host;
  invocation.clock = [] { return kFixtureTime; };
  invocation.steady_clock = [] { return int64_t{0}; };  // every run takes 0.0 s
  // Console writes are never the call a sweep makes fail.
  if (auto* faulty = dynamic_cast<FaultHost*>(host)) faulty->set_console_fd(console);
  RunResult result;
  result.exit_code = RunKordelan(invocation);
  ::lseek(console, 0, SEEK_SET);
  // The writes left the descriptor's offset at the end, so without the rewind above nothing would
  // be read.
  result.console = ReadAll(console);
  ::close(console);
  return result;
}

CountedRun BoardFixture::RunCountingCalls(const std::vector<std::string>& arguments,
                                          unsigned kinds) const {
  FaultHost host;
  host.Arm(kinds, 0, 0);
  RunResult run = RunInProcess(arguments, &host);
  return {run, host.counted_calls()};
}

Tree ReadTree(const BoardFixture& board) {
  Tree tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(board.root())) {
    std::string relative = std::filesystem::relative(entry.path(), board.root()).string();
    tree[relative] = entry.is_directory() ? kDirectory : board.ReadFile(relative);
  }
  return tree;
}

void Populate(const BoardFixture& board, const Tree& tree) {
  for (const auto& [path, content] : tree) {
    if (content == kDirectory) {
      board.MakeDirectory(path);
    } else {
      board.WriteFile(path, content);
    }
  }
}

std::string Rooted(std::string text, const BoardFixture& board) {
  for (size_t at = text.find("$ROOT"); at != std::string::npos; at = text.find("$ROOT", at)) {
    text.replace(at, 5, board.root());
    // Goes on after the inserted root, so inserted text is not searched again: with root /tmp/x,
    // "$ROOT/a" becomes "/tmp/x/a" and the search resumes at 6.
    at += board.root().size();
  }
  return text;
}

std::map<std::string, std::string> Rooted(const std::map<std::string, std::string>& values,
                                          const BoardFixture& board) {
  std::map<std::string, std::string> rooted;
  for (const auto& [name, value] : values) rooted[name] = Rooted(value, board);
  return rooted;
}

}  // namespace kordelan::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // InitGoogleTest has removed its own flags from argv, so the first argument left is the
  // program's path. It is made absolute because RunCommand changes directory before execve.
  if (argc > 1) kordelan::testing::program_path = std::filesystem::absolute(argv[1]).string();
  return RUN_ALL_TESTS();
}
