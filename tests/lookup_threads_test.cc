// Lookups on several threads: the files found in the listing are opened
// ahead, and the run takes them in record order, so that every byte of the
// console, the .DIR files and the report, and the lookup that stops a run,
// are those of a run on one thread.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "board_fixture.h"
#include "expected_output.h"

namespace kordelan::testing {
namespace {

using Builder = void (*)(const BoardFixture&);

// Area A of 40 records, most of whose files exist (one of them empty), one
// that is missing and, with `directory`, a lookup name at record 30 that is
// a directory, which stops the run there.
void ManyFiles(const BoardFixture& board, bool directory) {
  std::vector<FileRecord> records;
  for (int i = 0; i < 40; ++i) {
    std::string name = "F" + std::to_string(100 + i);
    records.push_back(Record(name + "    .ZIP", "", "", 0, 1));
    if (i == 7) continue;  // missing
    board.WriteFile((i % 2 == 0 ? name : "f" + std::to_string(100 + i)) + ".zip",
                    std::string(static_cast<size_t>(i * 3), 'z'));
  }
  if (directory) board.MakeDirectory("F130.ZIP");
  board.WriteBoard({{"Many", "A"}, {"Usual", "B"}}, {{"A", records}, {"B", records}});
}
void ManyFilesFound(const BoardFixture& board) { ManyFiles(board, false); }
// The same, its working directory last changed an hour ago: its listing,
// once read, answers every lookup without the host.
void ManyFilesSettled(const BoardFixture& board) {
  ManyFiles(board, false);
  struct timespec hour_ago[2];
  ::clock_gettime(CLOCK_REALTIME, &hour_ago[0]);
  hour_ago[0].tv_sec -= 3600;
  hour_ago[1] = hour_ago[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, board.Path(".").c_str(), hour_ago, 0), 0);
}
void ManyFilesAndADirectory(const BoardFixture& board) { ManyFiles(board, true); }

TEST(LookupThreads, ARunOnManyThreadsIsARunOnOne) {
  struct {
    const char* name;
    Builder build;
    std::vector<std::string> arguments;
  } cases[] = {
      {"the usual board", BuildUsualBoard, {"/R=OUT.TXT"}},
      {"the usual board, sizes only", BuildUsualBoard, {"/NOSORT", "/R=OUT.TXT"}},
      {"a WWIV 5 board", BuildWwiv5Board, {"--data-dir=data", "--area-paths", "/R=OUT.TXT"}},
      {"many files found", ManyFilesFound, {"/M=D", "/B", "/R=OUT.TXT"}},
      {"many files in a settled directory", ManyFilesSettled, {"/R=OUT.TXT"}},
      {"a lookup that stops the run", ManyFilesAndADirectory, {"/NOSORT", "/R=OUT.TXT"}},
      {"a lookup that skips the area", ManyFilesAndADirectory, {"--keep-going", "/R=OUT.TXT"}},
  };
  for (const auto& c : cases) {
    BoardFixture one;
    BoardFixture many;
    c.build(one);
    c.build(many);
    std::vector<std::string> on_one = c.arguments;
    on_one.insert(on_one.begin(), "--threads=1");
    std::vector<std::string> on_many = c.arguments;
    on_many.insert(on_many.begin(), "--threads=8");
    RunResult expected = one.RunInProcess(on_one);
    RunResult run = many.RunInProcess(on_many);
    EXPECT_EQ(run.console, expected.console) << c.name;
    EXPECT_EQ(run.exit_code, expected.exit_code) << c.name;
    EXPECT_EQ(ReadTree(many), ReadTree(one)) << c.name;
  }
}

// Counts the opens of the test board's .zip files, on the run's own thread
// and on the others.
class ZipOpenCounter : public Host {
 public:
  int OpenAt(int dir_fd, const char* name, int flags, mode_t mode) override {
    std::string text = name;
    if (text.size() > 4 &&
        (text.substr(text.size() - 4) == ".zip" || text.substr(text.size() - 4) == ".ZIP")) {
      ++(std::this_thread::get_id() == run_thread_ ? on_run_thread_ : on_others_);
    }
    return Host::OpenAt(dir_fd, name, flags, mode);
  }
  int on_run_thread() const { return on_run_thread_; }
  int on_others() const { return on_others_; }

 private:
  const std::thread::id run_thread_ = std::this_thread::get_id();
  std::atomic<int> on_run_thread_ = 0;
  std::atomic<int> on_others_ = 0;
};

// The pool does the opens: the run reads the working directory's listing
// before its first area, so every file of both areas is found and opened
// ahead, once: mostly by the threads, by the run's own thread only for an
// item none of them had come to when the run needed it, and never again by
// the lookup itself.
TEST(LookupThreads, TheThreadsOpenTheFilesTheRunTakes) {
  constexpr int kFound = 2 * 39;  // areas A and B
  BoardFixture board;
  ManyFilesFound(board);
  ZipOpenCounter host;
  RunResult run = board.RunInProcess({"--threads=4", "/NOSORT", "/R=OUT.TXT"}, &host);
  ASSERT_EQ(run.exit_code, 0) << run.console;
  EXPECT_EQ(host.on_run_thread() + host.on_others(), kFound);
  EXPECT_GT(host.on_others(), 0);
}

// Fails the close of one file, whichever thread closes it, with `error`.
class FailingClose : public Host {
 public:
  FailingClose(std::string name, int error) : name_(std::move(name)), error_(error) {}
  int OpenAt(int dir_fd, const char* name, int flags, mode_t mode) override {
    int fd = Host::OpenAt(dir_fd, name, flags, mode);
    if (fd >= 0 && name_ == name) marked_.store(fd);
    return fd;
  }
  int Close(int fd) override {
    int expected = fd;
    int result = Host::Close(fd);
    if (marked_.compare_exchange_strong(expected, -1)) return -error_;
    return result;
  }

 private:
  const std::string name_;
  const int error_;
  std::atomic<int> marked_ = -1;
};

// The files the run looks up are closed on the threads, yet a close that
// fails counts at its own record: the run stops there (EIO), or the file
// counts as missing (ENOENT, a tolerated condition), as on one thread.
TEST(LookupThreads, AFailingCloseCountsAtItsRecord) {
  for (int error : {EIO, ENOENT}) {
    for (const char* mode : {"/NOSORT", "/M=D"}) {
      BoardFixture one;
      BoardFixture many;
      ManyFilesSettled(one);
      ManyFilesSettled(many);
      FailingClose on_one("F120.zip", error);
      FailingClose on_many("F120.zip", error);
      RunResult expected = one.RunInProcess({"--threads=1", mode, "/R=OUT.TXT"}, &on_one);
      RunResult run = many.RunInProcess({"--threads=4", mode, "/R=OUT.TXT"}, &on_many);
      std::string context = std::string(strerror(error)) + " " + mode;
      EXPECT_EQ(run.console, expected.console) << context;
      EXPECT_EQ(run.exit_code, expected.exit_code) << context;
      EXPECT_EQ(ReadTree(many), ReadTree(one)) << context;
    }
  }
}

// A process out of descriptors on the threads' opens only (theirs held
// ahead may be what used them up): the run opens those files itself.
class ThreadsOutOfFiles : public Host {
 public:
  int OpenAt(int dir_fd, const char* name, int flags, mode_t mode) override {
    if (std::this_thread::get_id() != run_thread_ && ++opens_ % 2 == 0) return -EMFILE;
    return Host::OpenAt(dir_fd, name, flags, mode);
  }

 private:
  const std::thread::id run_thread_ = std::this_thread::get_id();
  std::atomic<int> opens_ = 0;
};

TEST(LookupThreads, AnOpenAheadOutOfDescriptorsIsMadeAgain) {
  BoardFixture one;
  BoardFixture many;
  ManyFilesSettled(one);
  ManyFilesSettled(many);
  ThreadsOutOfFiles host;
  RunResult expected = one.RunInProcess({"--threads=1", "/R=OUT.TXT"});
  RunResult run = many.RunInProcess({"--threads=4", "/R=OUT.TXT"}, &host);
  EXPECT_EQ(run.console, expected.console);
  EXPECT_EQ(ReadTree(many), ReadTree(one));
}

// One file seems gone on its first open, and the threads' opens take their
// time: the run drops the listing it found the file in while the threads
// still guess from it, and finds the file again.
class VanishingOnce : public Host {
 public:
  explicit VanishingOnce(std::string name) : name_(std::move(name)) {}
  int OpenAt(int dir_fd, const char* name, int flags, mode_t mode) override {
    if (std::this_thread::get_id() != run_thread_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (name_ == name && !vanished_.exchange(true)) return -ENOENT;
    return Host::OpenAt(dir_fd, name, flags, mode);
  }

 private:
  const std::string name_;
  const std::thread::id run_thread_ = std::this_thread::get_id();
  std::atomic<bool> vanished_ = false;
};

TEST(LookupThreads, AFileGoneFromItsListingIsLookedUpAgain) {
  for (const char* mode : {"/NOSORT", "/M=D"}) {
    BoardFixture one;
    BoardFixture many;
    ManyFilesSettled(one);
    ManyFilesSettled(many);
    VanishingOnce on_one("F102.zip");
    VanishingOnce on_many("F102.zip");
    RunResult expected = one.RunInProcess({"--threads=1", mode, "/R=OUT.TXT"}, &on_one);
    RunResult run = many.RunInProcess({"--threads=4", mode, "/R=OUT.TXT"}, &on_many);
    EXPECT_EQ(run.console, expected.console) << mode;
    EXPECT_EQ(run.exit_code, expected.exit_code) << mode;
    EXPECT_EQ(ReadTree(many), ReadTree(one)) << mode;
  }
}

TEST(LookupThreads, TheNumberIsOneToSixteen) {
  const std::string refused =
      "ERROR - Option '--threads' needs a number from 1 to 16!\r\n"
      "Type 'kordelan --help' for a list of the options.\r\n";
  for (const char* value : {"0", "17", "x", "-1", "1.5", "004"}) {
    BoardFixture board;
    BuildUsualBoard(board);
    Tree before = ReadTree(board);
    RunResult run = board.RunInProcess({std::string("--threads=") + value});
    EXPECT_EQ(run.console, refused) << value;
    EXPECT_EQ(ReadTree(board), before) << value;
  }
}

}  // namespace
}  // namespace kordelan::testing
