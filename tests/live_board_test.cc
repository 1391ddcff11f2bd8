// A run beside a live board, end to end: the board's own lock on each .DIR
// keeps an upload made during the run, an area the board holds is left
// alone with one line, a save whose cut is still to come is waited for, and
// a writer that ignores the lock makes the run read the area again or put
// its records back; no record is ever lost or doubled.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "board_fixture.h"
#include "boarddata/journal_entry.h"
#include "expected_output.h"
#include "support/open_descriptors.h"

namespace kordelan::testing {
namespace {

using std::chrono::milliseconds;

constexpr char kAreaA[] = "DATA/A.DIR";
const std::string kAreaADone =
    "Reading A.DIR... Sorting... Updating sizes... Writing report... Done.\r\n";
const std::string kAreaBDone =
    "Reading b.DIR... Sorting... Updating sizes... Writing report... Done.\r\n";
const std::string kAreaAInUse = "ERROR - A.DIR is in use by the board; not processed.\r\n";
const std::string kAreaAKeepsChanging = "ERROR - A.DIR keeps changing; not processed.\r\n";

// The time a test gives the other side to do what it would do.
constexpr milliseconds kMoment{300};

// Holds the board's lock on a file, as a board process that has it open.
class BoardHold {
 public:
  explicit BoardHold(const std::string& path) : fd_(::open(path.c_str(), O_RDWR)) {
    EXPECT_GE(fd_, 0) << path;
    EXPECT_EQ(::flock(fd_, LOCK_EX), 0) << path;
  }
  ~BoardHold() { Release(); }
  BoardHold(const BoardHold&) = delete;
  BoardHold& operator=(const BoardHold&) = delete;
  void Release() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// The host of a run on a board that lives: a hook runs just before the
// first write of an area's records (at their offset, after the header) to
// DATA/A.DIR, or just after it; another before each read of that region.
// With `no_lock`, a lock on a file is granted without being taken, as on a
// host where the run would take none.
class LiveBoardHost : public Host {
 public:
  std::function<void()> before_region_write;
  std::function<void()> after_region_write;
  std::function<void()> before_region_read;
  bool no_lock = false;

  ssize_t PWrite(int fd, const void* buffer, size_t count, off_t offset) override {
    const bool region =
        offset == static_cast<off_t>(kFileRecordSize) && IsOpenOn(fd, "/DATA/A.DIR");
    if (region && before_region_write) std::exchange(before_region_write, nullptr)();
    ssize_t result = Host::PWrite(fd, buffer, count, offset);
    if (region && after_region_write) std::exchange(after_region_write, nullptr)();
    return result;
  }
  ssize_t PRead(int fd, void* buffer, size_t count, off_t offset) override {
    if (before_region_read && offset == static_cast<off_t>(kFileRecordSize) &&
        IsOpenOn(fd, "/DATA/A.DIR")) {
      before_region_read();
    }
    return Host::PRead(fd, buffer, count, offset);
  }
  int Flock(int fd, int operation) override {
    struct stat info;
    if (no_lock && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return 0;
    return Host::Flock(fd, operation);
  }
};

const FileRecord kUpload = Record("UPLOAD  .ZIP", "01/03/27", "NEW USER #9", 0, 5);

// Runs a sort of the usual board while, with the run paused at the write of
// A.DIR's records, the board saves an upload into A.DIR at record 1. Returns
// A.DIR afterwards.
std::string UploadDuringTheWrite(bool no_lock) {
  BoardFixture board;
  BuildUsualBoard(board);
  LiveBoardHost host;
  host.no_lock = no_lock;
  std::thread node;
  host.before_region_write = [&] {
    node = std::thread([&] {
      SaveAsTheBoardDoes(board.Path(kAreaA), [](std::vector<FileRecord>& records) {
        records.insert(records.begin(), kUpload);
      });
    });
    if (no_lock) {
      node.join();  // nothing holds the node back: its save is made before the write
    } else {
      std::this_thread::sleep_for(kMoment);  // the node's save gets as far as the lock lets it
    }
  };
  board.RunInProcess({"/R=OUT.TXT"}, &host);
  if (node.joinable()) node.join();
  return board.ReadFile(kAreaA);
}

TEST(LiveBoard, AnUploadSavedDuringTheWriteIsKeptWithEveryRecord) {
  std::vector<FileRecord> expected = UsualAreaARecords();
  expected.push_back(kUpload);
  const std::string file = UploadDuringTheWrite(/*no_lock=*/false);
  EXPECT_EQ(RecordSetWithoutSizes(file), RecordSetWithoutSizes(DatabaseBytes(expected)));
  ASSERT_EQ(RecordsOf(file).size(), expected.size());
  EXPECT_EQ(FileName(RecordsOf(file)[0]), "UPLOAD  .ZIP");  // the board's save came last
}

TEST(LiveBoard, WithoutTheLockTheSameUploadIsLost) {
  // The check above can fail: a run that took no lock loses the upload.
  std::vector<FileRecord> expected = UsualAreaARecords();
  expected.push_back(kUpload);
  const std::string file = UploadDuringTheWrite(/*no_lock=*/true);
  EXPECT_NE(RecordSetWithoutSizes(file), RecordSetWithoutSizes(DatabaseBytes(expected)));
}

TEST(LiveBoard, AnAreaTheBoardHoldsIsLeftAloneAndTheRunGoesOn) {
  struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string console_end;
    int exit_code;
  } cases[] = {
      {"one try", {"--lock-wait=0", "/R=OUT.TXT"}, "", 1},
      {"one try, going on past failures",
       {"--lock-wait=0", "--keep-going", "/R=OUT.TXT"},
       "Areas done: 1, skipped: 1. Records whose file was missing: 1.\r\n",
       1},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    BuildUsualBoard(board);
    const std::string before = board.ReadFile(kAreaA);
    BoardHold hold(board.Path(kAreaA));
    RunResult run = board.Run(c.arguments);
    EXPECT_EQ(WithSummaryTimeZero(run.console),
              kStart + kAreaAInUse + kAreaBDone + c.console_end + ClosingSummary(1, 1, 2, 2, 1))
        << c.name;
    EXPECT_EQ(run.exit_code, c.exit_code) << c.name;
    EXPECT_TRUE(board.ReadFile(kAreaA) == before) << c.name;
    EXPECT_EQ(board.ReadFile("OUT.TXT").find("Uploads"), std::string::npos) << c.name;
  }
}

TEST(LiveBoard, ALockLetGoWithinTheWaitIsWaitedFor) {
  BoardFixture board;
  BuildUsualBoard(board);
  BoardHold hold(board.Path(kAreaA));
  std::thread node([&] {
    std::this_thread::sleep_for(kMoment);
    hold.Release();
  });
  RunResult run = board.Run({"/R=OUT.TXT"});  // the DOS face waits as long as the long one
  node.join();
  EXPECT_EQ(run.console, kStart + kAreaADone + kAreaBDone);
}

// A header as the board writes it: its marker, and `count` file records.
std::string BoardHeader(uint32_t count) {
  std::string header(kFileRecordSize, '\0');
  std::memcpy(header.data(), kDatabaseMarker, std::strlen(kDatabaseMarker));
  WriteInt32(reinterpret_cast<unsigned char*>(&header[kDatabaseCountOffset]),
             static_cast<int32_t>(count));
  return header;
}

TEST(LiveBoard, ASaveWhoseCutIsStillToComeIsWaitedFor) {
  // The board dropped README from three records and let the file go; its
  // cut by path, which takes off the stale last record, comes a moment later.
  const std::vector<FileRecord> kept = {UsualAreaARecords()[0], UsualAreaARecords()[1]};
  std::vector<FileRecord> unfinished = kept;
  unfinished.push_back(kept.back());  // the stale record, still doubled
  const std::string header = BoardHeader(2);
  struct {
    const char* name;
    std::vector<std::string> arguments;
    bool cut_comes;
    std::string console;
    std::string file_after;
  } cases[] = {
      {"the cut comes within the wait",
       {"/R=OUT.TXT"},
       true,
       kStart + kAreaADone + kAreaBDone,
       DatabaseBytes({Record("ARCHIVE .ARC", "", "U", 2, 7),
                      Record("ZMODEM  .ZIP", "01/01/93", "SYSOP", 1, 31337)},
                     header)},
      {"a save the board never cut is taken as it stands",
       {"--lock-wait=0", "/R=OUT.TXT"},
       false,
       kStart + kAreaADone + kAreaBDone + ClosingSummary(2, 0, 5, 4, 2),
       DatabaseBytes({Record("ARCHIVE .ARC", "", "U", 2, 7), Record("ARCHIVE .ARC", "", "U", 2, 7),
                      Record("ZMODEM  .ZIP", "01/01/93", "SYSOP", 1, 31337)},
                     header)},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    BuildUsualBoard(board);
    board.WriteFile(kAreaA, DatabaseBytes(unfinished, header));
    std::thread node([&] {
      if (!c.cut_comes) return;
      std::this_thread::sleep_for(kMoment);
      ::truncate(board.Path(kAreaA).c_str(), static_cast<off_t>(3 * kFileRecordSize));
    });
    RunResult run = board.Run(c.arguments);
    node.join();
    EXPECT_EQ(WithSummaryTimeZero(run.console), c.console) << c.name;
    EXPECT_TRUE(board.ReadFile(kAreaA) == c.file_after) << c.name;
  }
}

TEST(LiveBoard, AFileChangedUnderTheRunIsReadAgainOrLeftAlone) {
  // A writer that ignores the lock changes a description just before the
  // run's last look at the file, once or every time.
  struct {
    const char* name;
    int changes;
    std::string console;
    bool sorted;
  } cases[] = {
      {"once: read again, and the console says nothing of it", 1, kStart + kAreaADone + kAreaBDone,
       true},
      {"every time: left alone after three more tries", 1000,
       kStart + "Reading A.DIR... Sorting... \r\n" + kAreaAKeepsChanging + kAreaBDone, false},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    BuildUsualBoard(board);
    LiveBoardHost host;
    int changes = 0;
    host.before_region_read = [&] {
      if (changes == c.changes) return;
      ++changes;
      int fd = ::open(board.Path(kAreaA).c_str(), O_WRONLY);
      std::string description = "changed " + std::to_string(changes);
      description.resize(kDescriptionWidth, '\0');
      ::pwrite(fd, description.data(), description.size(),
               static_cast<off_t>(kFileRecordSize + kDescriptionOffset));
      ::close(fd);
    };
    RunResult run = board.RunInProcess({"/R=OUT.TXT"}, &host);
    EXPECT_EQ(run.console, c.console) << c.name;
    std::vector<FileRecord> records = RecordsOf(board.ReadFile(kAreaA));
    ASSERT_EQ(records.size(), 3u) << c.name;
    std::vector<std::string> names;
    for (const FileRecord& record : records) names.push_back(FileName(record));
    const std::vector<std::string> loaded = {"ZMODEM  .ZIP", "ARCHIVE .ARC", "README  .TXT"};
    const std::vector<std::string> sorted = {"ARCHIVE .ARC", "README  .TXT", "ZMODEM  .ZIP"};
    EXPECT_EQ(names, c.sorted ? sorted : loaded) << c.name;
    const FileRecord& changed = records[c.sorted ? 2 : 0];
    EXPECT_EQ(Description(changed), "changed " + std::to_string(changes)) << c.name;
  }
}

TEST(LiveBoard, ACutDuringTheWriteGetsTheLoadedRecordsBack) {
  // A board's save that dropped a record and was read before its cut (a
  // header the run cannot judge): the cut lands while the run writes.
  std::vector<FileRecord> unfinished = UsualAreaARecords();
  const std::vector<FileRecord> saved = {unfinished[0], unfinished[1]};
  unfinished.pop_back();
  unfinished.push_back(unfinished.back());  // the stale record, doubled until the cut
  BoardFixture board;
  BuildUsualBoard(board);
  board.WriteFile(kAreaA, DatabaseBytes(unfinished));
  LiveBoardHost host;
  host.after_region_write = [&] {
    ::truncate(board.Path(kAreaA).c_str(), static_cast<off_t>(3 * kFileRecordSize));
  };
  RunResult run = board.RunInProcess({"/R=OUT.TXT"}, &host);
  EXPECT_EQ(run.console, kStart + "Reading A.DIR... Sorting... \r\n" +
                             "ERROR - A.DIR changed its length while it was written; put back as "
                             "it was, left for the next run.\r\n" +
                             kAreaBDone);
  EXPECT_TRUE(board.ReadFile(kAreaA) == DatabaseBytes(saved));
}

TEST(LiveBoard, ARunKilledHalfwayThroughAWriteLeavesTheBoardAWholeFile) {
  // The run is killed with part of A.DIR's region written; the board, which
  // takes the lock before it reads, must find the old records or the new
  // ones, whole, before any other run. Without the guard it finds neither.
  const std::string killer =
      (std::filesystem::path(ProgramPath()).parent_path() / "torn_write_run").string();
  const std::vector<FileRecord> old = {Record("E       .TXT"), Record("D       .TXT"),
                                       Record("C       .TXT"), Record("B       .TXT"),
                                       Record("A       .TXT")};
  const std::vector<FileRecord> sorted(old.rbegin(), old.rend());
  for (bool guarded : {true, false}) {
    BoardFixture board;
    board.WriteBoard({{"Uploads", "A"}}, {{"A", old}});
    std::vector<std::string> command = {killer};
    if (!guarded) command.push_back("--no-guard");
    RunResult killed = board.RunCommand(command, {"/NOSIZE"});
    EXPECT_EQ(killed.exit_code, 128 + SIGKILL) << guarded;
    const std::string seen = ReadAsTheBoardDoes(board.Path(kAreaA));
    const std::string why = OldOrNewOrWhy(seen, DatabaseBytes(old), DatabaseBytes(sorted));
    if (guarded) {
      EXPECT_EQ(why, "");
      EXPECT_TRUE(seen == DatabaseBytes(sorted)) << "the guard finished the write";
    } else {
      EXPECT_NE(why, "") << "a killed run without its guard leaves the file torn";
    }
    RunResult next = board.Run({"/NOSIZE"});  // either way the next run has it whole
    EXPECT_TRUE(board.ReadFile(kAreaA) == DatabaseBytes(sorted)) << guarded << next.console;
  }
}

TEST(LiveBoard, ARunWhoseGuardHasEndedStopsBeforeItsWrite) {
  const std::string driver =
      (std::filesystem::path(ProgramPath()).parent_path() / "torn_write_run").string();
  BoardFixture board;
  BuildUsualBoard(board);
  const std::string before = board.ReadFile(kAreaA);
  RunResult run = board.RunCommand({driver, "--guard-ends"}, {"/NOSIZE"});
  EXPECT_EQ(
      run.console,
      kStart + "Reading A.DIR... Sorting... \r\n" +
          "ERROR - The process that keeps the board's files locked has ended!  Exiting...\r\n");
  EXPECT_TRUE(board.ReadFile(kAreaA) == before);
  EXPECT_FALSE(board.Exists("DATA/KORDELAN.JNL"));
}

TEST(LiveBoard, TwoAreasThatNameOneFileAreBothDone) {
  // The first area's lock is let go before its descriptor closes, so its
  // guard's copy of the descriptor keeps no lock for the second to wait on.
  BoardFixture board;
  board.WriteBoard({{"Uploads", "A"}, {"Again", "A"}}, {{"A", UsualAreaARecords()}});
  RunResult run = board.Run({"--lock-wait=0", "/NOSIZE"});
  EXPECT_EQ(WithSummaryTimeZero(run.console), kStart + "Reading A.DIR... Sorting... Done.\r\n" +
                                                  "Reading A.DIR... Sorting... Done.\r\n" +
                                                  ClosingSummary(2, 0, 6, 3, 0));
}

TEST(LiveBoard, AnEntryWhoseFileTheBoardHoldsIsKept) {
  BoardFixture board;
  BuildUsualBoard(board);
  const std::vector<FileRecord> old = UsualAreaARecords();
  const std::vector<FileRecord> now = {old[1], old[2], old[0]};
  board.WriteFile("DATA/KORDELAN.JNL", EncodeJournalEntry(AreaAJournalEntry(board, old, now)));
  const std::string before = board.ReadFile(kAreaA);
  BoardHold hold(board.Path(kAreaA));
  RunResult run = board.Run({"--lock-wait=0", "/R=OUT.TXT"});
  EXPECT_EQ(
      WithSummaryTimeZero(run.console),
      kBanner + "ERROR - A.DIR is in use by the board; its entry in KORDELAN.JNL is kept.\r\n" +
          kReadingAreaList + "ERROR - A.DIR has an entry in KORDELAN.JNL; not processed.\r\n" +
          kAreaBDone + ClosingSummary(1, 1, 2, 2, 1));
  EXPECT_TRUE(board.ReadFile(kAreaA) == before);
}

}  // namespace
}  // namespace kordelan::testing
