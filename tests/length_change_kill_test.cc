// SIGKILL on a run that changes two board files' lengths (a .DIR's growth,
// then its .ext's), at the entry of every write, cut, flush, lock and
// message to its guard it makes: the board, which takes each file's lock
// before it reads it, finds each old or new, whole and of its length, and
// the saves it then makes leave the next run no entry that no longer
// matches its file: the guard finished each before the board got it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "runtime/coding.h"

namespace kordelan::testing {
namespace {

constexpr char kStrace[] = "/usr/bin/strace";
const std::vector<std::string> kKilledCalls = {"pwrite64", "ftruncate", "fdatasync", "flock",
                                               "sendmsg"};

const FileRecord kUpload = Record("UPLOAD  .ZIP");
const std::string kUploadText = std::string("UPLOAD  .ZIP\0\x03\0new", 18);

std::string Writer() {
  return (std::filesystem::path(ProgramPath()).parent_path() / "length_change_run").string();
}

std::vector<FileRecord> Loaded() {
  return {Record("E       .TXT"), Record("D       .TXT"), Record("C       .TXT"),
          Record("B       .TXT"), Record("A       .TXT")};
}

std::string OldExt() {
  std::string entry = "E       .TXT";
  entry.resize(13, '\0');
  const std::string text(480, 'e');
  return entry + static_cast<char>(text.size() & 0xFF) + static_cast<char>(text.size() >> 8) + text;
}

// An entry appended to the .ext at `path` as the board appends one: under
// the file's exclusive lock, at its end.
void AppendAsTheBoardDoes(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0) << path;
  ::flock(fd, LOCK_EX);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), ::lseek(fd, 0, SEEK_END)),
            static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

void BuildBoard(const BoardFixture& board) {
  board.WriteBoard({{"Uploads", "A"}}, {{"A", Loaded()}});
  board.WriteFile("DATA/A.EXT", OldExt());
}

int CountCalls(const std::string& syscall) {
  BoardFixture board;
  BuildBoard(board);
  std::string log = board.Path("strace.log");
  RunResult run =
      board.RunCommand({kStrace, "-qq", "-o", log, "-e", "trace=" + syscall}, {Writer()});
  EXPECT_EQ(run.exit_code, 0) << syscall;
  std::ifstream in(log);
  int count = 0;
  for (std::string line; std::getline(in, line);) count += line.rfind(syscall + "(", 0) == 0;
  return count;
}

TEST(LengthChangeKillSweep, AKilledRunLeavesEachFileOldOrNewWholeAndNothingTheNextRunCannotFinish) {
  ASSERT_EQ(::access(kStrace, X_OK), 0) << "strace is needed (Debian package strace)";
  BoardFixture finished;
  BuildBoard(finished);
  ASSERT_EQ(finished.RunCommand({Writer()}, {}).exit_code, 0);
  const std::map<std::string, std::pair<std::string, std::string>> files = {
      {"DATA/A.DIR", {DatabaseBytes(Loaded()), finished.ReadFile("DATA/A.DIR")}},
      {"DATA/A.EXT", {OldExt(), finished.ReadFile("DATA/A.EXT")}},
  };
  for (const auto& [path, old_and_new] : files) {
    ASSERT_NE(old_and_new.first.size(), old_and_new.second.size()) << path;
  }
  int kills = 0;
  for (const std::string& syscall : kKilledCalls) {
    const int calls = CountCalls(syscall);
    ASSERT_GT(calls, 0) << syscall;
    for (int n = 1; n <= calls; ++n) {
      BoardFixture board;
      BuildBoard(board);
      const std::string injection = "inject=" + syscall + ":signal=KILL:when=" + std::to_string(n);
      RunResult killed =
          board.RunCommand({kStrace, "-qq", "-o", "/dev/null", "-e", injection}, {Writer()});
      const std::string context =
          syscall + " " + std::to_string(n) + " of " + std::to_string(calls);
      EXPECT_EQ(killed.exit_code, 128 + SIGKILL) << context;
      ++kills;
      std::map<std::string, std::string> seen;
      for (const auto& [path, old_and_new] : files) {
        seen[path] = ReadAsTheBoardDoes(board.Path(path));
        EXPECT_TRUE(seen[path] == old_and_new.first || seen[path] == old_and_new.second)
            << context << " " << path << ": " << seen[path].size()
            << " bytes, as the board reads it";
      }
      // The board saves an upload, with its extended description.
      SaveAsTheBoardDoes(board.Path("DATA/A.DIR"),
                         [](std::vector<FileRecord>& now) { now.insert(now.begin(), kUpload); });
      AppendAsTheBoardDoes(board.Path("DATA/A.EXT"), kUploadText);
      RunResult next = board.Run({"/NOSORT", "/NOSIZE", "/R=CHECK.TXT"});
      EXPECT_EQ(next.console.find("KORDELAN.JNL"), std::string::npos) << context << next.console;
      std::multiset<std::string> expected = RecordSet(seen["DATA/A.DIR"]);
      expected.insert(*RecordSet(DatabaseBytes({kUpload})).begin());
      EXPECT_TRUE(RecordSet(board.ReadFile("DATA/A.DIR")) == expected) << context;
      EXPECT_TRUE(board.ReadFile("DATA/A.EXT") == seen["DATA/A.EXT"] + kUploadText) << context;
    }
  }
  EXPECT_GT(kills, 20);
  std::cout << "killed runs checked: " << kills << "\n";
}

}  // namespace
}  // namespace kordelan::testing
