// Writes that change a board file's length, end to end: what the journal
// holds for them is finished by the next run (journals of every version),
// a write that fails leaves the file as it was read or an entry that mends
// it, a file changed since it was read is not written, and the guard
// finishes a write that the run did not live to finish.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "board_writes.h"
#include "boarddata/journal_entry.h"
#include "boarddata/journal_format.h"
#include "boarddata/small_board_file.h"
#include "expected_output.h"
#include "maintenance/record_region.h"
#include "runtime/coding.h"
#include "support/open_descriptors.h"

namespace kordelan::testing {
namespace {

// Each test looks at whether this file exists after a run: gone means the entries were finished or
// put back, still there means a run kept an entry it could not settle.
constexpr char kJournal[] = "DATA/KORDELAN.JNL";
// The run is told neither to sort nor to size, so a change in the board's files after it comes
// from finishing the journal and not from ordinary maintenance.
const std::vector<std::string> kReportOnly = {"/NOSORT", "/NOSIZE", "/R=OUT.TXT"};
const std::string kProcessed = "Reading A.DIR... Writing report... Done.\r\n";

// The names run from E down to A, so reversing this list gives the sorted database of the same
// length that the region entry needs.
std::vector<FileRecord> Loaded() {
  return {Record("E       .TXT"), Record("D       .TXT"), Record("C       .TXT"),
          Record("B       .TXT"), Record("A       .TXT")};
}

// An entry of an area's .ext: the name, NUL-padded to 13 bytes, the text's
// length as 16 bits, the text.
std::string ExtEntry(const std::string& name, const std::string& text) {
  // Worked through: a 480-byte text is 0x01E0, stored low byte first as E0 01, and the entry takes
  // 13 + 2 + 480 = 495 bytes. Two bytes hold a text of at most 65535 bytes; a longer one would
  // have its length cut off.
  std::string entry = name;
  entry.resize(13, '\0');
  entry += static_cast<char>(text.size() & 0xFF);
  entry += static_cast<char>(text.size() >> 8);
  return entry + text;
}
const std::string kFirst = ExtEntry("E       .TXT", std::string(480, 'e'));
// With a 600-byte text this entry takes 615 bytes, so the two entries differ both in length and in
// their very first byte. The offsets and sizes in the tests below rest on that.
const std::string kSecond = ExtEntry("D       .TXT", std::string(600, 'd'));

// A's header record with a new count at byte 140 and a new newest time.
FileRecord NewHeader(size_t count) {
  // The header starts as a copy of the fixture's own, so only the two fields set below can differ
  // from it. The caller passes the number of records it will write after the header; the two must
  // agree for the file to be consistent.
  FileRecord header{};
  const std::string old_header = DatabaseHeaderBytes();
  std::memcpy(header.data(), old_header.data(), kFileRecordSize);
  WriteInt32(&header[kDatabaseCountOffset], static_cast<int32_t>(count));
  WriteInt32(&header[kUploadTimeOffset], 0x7F000000);
  return header;
}
// The text is built from pointer and size, not as a C string, because a header record holds zero
// bytes that would otherwise end it early.
std::string HeaderText(const FileRecord& header) {
  return std::string(reinterpret_cast<const char*>(header.data()), header.size());
}

// One area keeps the console text predictable: kProcessed names A.DIR and nothing else. No .ext is
// made here, so a test that needs one writes it itself, and one that doesn't sees it as missing.
void BuildBoard(const BoardFixture& board) {
  board.WriteBoard({{"Uploads", "A"}}, {{"A", Loaded()}});
}

// The entry a write of the board file `path` (DATA/NAME) from `old_file` to
// `new_file` makes, from the first byte that differs on.
JournalEntry TailEntry(const BoardFixture& board, const std::string& path,
                       const std::string& old_file, const std::string& new_file) {
  // The entry names its target by device and inode as well as by name, so the file must already
  // exist when this is called.
  struct stat info;
  EXPECT_EQ(::stat(board.Path(path).c_str(), &info), 0) << path;
  // The scan stops at the end of the shorter file. When one file is a prefix of the other, the
  // offset equals the shorter length, and that side's changed bytes are simply empty.
  size_t offset = 0;
  while (offset < old_file.size() && offset < new_file.size() &&
         old_file[offset] == new_file[offset]) {
    ++offset;
  }
  JournalEntry entry;
  entry.kind = JournalEntryKind::NewLength;
  // The first five characters, "DATA/", are dropped and the DOS directory put in front:
  // "DATA/A.EXT" becomes "C:\DATA\A.EXT".
  entry.target_name = "C:\\DATA\\" + path.substr(5);
  entry.target = {info.st_dev, info.st_ino};
  entry.target_length = old_file.size();
  entry.new_length = new_file.size();
  entry.region_offset = offset;
  // The lead is taken from the start of the file, not from just before the offset, and is limited
  // to kJournalLeadLimit bytes. It is empty when the files differ at byte 0, as they do for the
  // .ext written here.
  entry.lead = old_file.substr(0, std::min<size_t>(offset, kJournalLeadLimit));
  entry.old_bytes = old_file.substr(offset);
  entry.new_bytes = new_file.substr(offset);
  return entry;
}

// An empty journal supplies everything else in the header, so a planted journal differs from a
// real one of that version in nothing but the number written here.
std::string FileHeader(uint64_t version) {
  std::string header = JournalFileBytes("");
  WriteUint64(reinterpret_cast<unsigned char*>(header.data()) + kJournalVersionOffset, version);
  return header;
}

// Each case plants a journal and its target in the state an interrupted run could have left, then
// starts the real program once. The console shows which way the recovery went; the files and the
// journal's own bytes show whether it did what it said.
TEST(LengthChangeJournal, EntriesOfEveryVersionAreFinishedOrKept) {
  const std::string old_database = DatabaseBytes(Loaded());
  const std::vector<FileRecord> loaded = Loaded();
  std::vector<FileRecord> grown_records = {Record("NEW1    .ZIP")};
  grown_records.insert(grown_records.end(), loaded.begin(), loaded.end());
  const std::string grown_database = DatabaseBytes(grown_records, HeaderText(NewHeader(6)));
  std::vector<FileRecord> sorted = Loaded();
  std::reverse(sorted.begin(), sorted.end());
  const std::string sorted_database = DatabaseBytes(sorted);
  const std::string old_ext = kFirst + kSecond;
  // Dropping the first entry shrinks the file from 495 + 615 = 1110 bytes to 615. Before the cut,
  // a file with its new bytes written still has 1110 bytes: the 615 new ones, then the last 495 of
  // the old.
  const std::string new_ext = kSecond;
  // New bytes written over the start, the cut still to come.
  const std::string written_ext = kSecond + old_ext.substr(kSecond.size());
  const std::string recovered_dir = "Recovered A.DIR from the journal of an interrupted run.\r\n";
  const std::string recovered_ext = "Recovered A.EXT from the journal of an interrupted run.\r\n";
  const std::string kept_ext = "ERROR - A.EXT does not match KORDELAN.JNL; the entry is kept.\r\n";
  enum Plant { kVersion2Region, kExtCutToCome, kExtChanged, kDirGrownZeros, kVersion4 };
  struct {
    const char* name;
    Plant plant;
    std::string console;
    std::string database_after;
    // Without a value the .ext is not checked; those cases plant none. For the changed .ext the
    // value is also what gets planted, so the check is that recovery left it alone.
    std::optional<std::string> ext_after;
    bool journal_stays;
  } cases[] = {
      {"a version-2 journal's region entry is finished as before", kVersion2Region,
       kBanner + recovered_dir + kReadingAreaList + kProcessed, sorted_database, std::nullopt,
       false},
      {"a .ext cut from byte 0 whose cut is still to come is written and cut", kExtCutToCome,
       kBanner + recovered_ext + kReadingAreaList + kProcessed, old_database, new_ext, false},
      {"a .ext the board changed since is kept, and the journal stays version 3", kExtChanged,
       kBanner + kept_ext + kReadingAreaList + kProcessed, old_database, "x" + old_ext.substr(1),
       true},
      {"a grown .DIR whose new blocks read as zeros is finished", kDirGrownZeros,
       kBanner + recovered_dir + kReadingAreaList + "Reading A.DIR... Writing report... Done.\r\n",
       grown_database, std::nullopt, false},
      {"a journal of a later version is refused", kVersion4,
       kBanner + "ERROR - KORDELAN.JNL is not this program's journal!  Exiting...\r\n",
       old_database, std::nullopt, true},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    BuildBoard(board);
    std::string journal;
    switch (c.plant) {
      case kVersion2Region:
        // This entry reorders records without changing the length, so it goes in a journal with
        // the version that JournalFileBytes writes by itself.
        journal = JournalFileBytes(EncodeJournalEntry(AreaAJournalEntry(board, Loaded(), sorted)));
        break;
      case kExtCutToCome:
      case kExtChanged: {
        // The old content goes in first because TailEntry needs the file to exist for its device
        // and inode. Only after the entry is built does the file get the state that the case is
        // about.
        board.WriteFile("DATA/A.EXT", old_ext);
        journal =
            FileHeader(3) + EncodeJournalEntry(TailEntry(board, "DATA/A.EXT", old_ext, new_ext));
        board.WriteFile("DATA/A.EXT", c.plant == kExtChanged ? *c.ext_after : written_ext);
        break;
      }
      case kDirGrownZeros: {
        // The entry is built while A.DIR still has its old length. The file is then grown to the
        // new length, with old bytes up to the old end, and recovery must accept that mixture as
        // its own unfinished work.
        journal = FileHeader(3) +
                  EncodeJournalEntry(TailEntry(board, "DATA/A.DIR", old_database, grown_database));
        // The length reached the medium, the blocks past the old end did not.
        std::string state = old_database;
        state.resize(grown_database.size(), '\0');
        board.WriteFile("DATA/A.DIR", state);
        break;
      }
      case kVersion4:
        // The entry is the same as in the version-2 case, so the refusal can come only from the
        // version. The run stops before it reads the area list, which is why that line is absent
        // from the expected console.
        journal = FileHeader(4) + EncodeJournalEntry(AreaAJournalEntry(board, Loaded(), sorted));
        break;
    }
    board.WriteFile(kJournal, journal);
    RunResult run = board.Run(kReportOnly);
    EXPECT_EQ(run.console, c.console) << c.name;
    EXPECT_TRUE(board.ReadFile("DATA/A.DIR") == c.database_after) << c.name;
    if (c.ext_after) {
      EXPECT_TRUE(board.ReadFile("DATA/A.EXT") == *c.ext_after) << c.name;
    }
    EXPECT_EQ(board.Exists(kJournal), c.journal_stays) << c.name;
    // A kept journal must stay byte for byte as it was, version included, so that a later run
    // finds the same entry.
    if (c.journal_stays) {
      EXPECT_TRUE(board.ReadFile(kJournal) == journal) << c.name;
    }
  }
}

// A host on which writes and cuts of the board file named by `suffix` fail
// with EIO, without touching it: the first `failures` of them, or all.
class FailingTargetHost : public Host {
 public:
  FailingTargetHost(std::string suffix, int failures, bool cuts_only)
      : suffix_(std::move(suffix)), failures_(failures), cuts_only_(cuts_only) {}
  // The test on cuts_only_ comes before Strike, so a write never uses up a failure that is meant
  // for a cut; FTruncate does the reverse. Failures are returned as negative error numbers, not
  // through errno.
  ssize_t PWrite(int fd, const void* buffer, size_t count, off_t offset) override {
    if (!cuts_only_ && Strike(fd)) return -EIO;
    return Host::PWrite(fd, buffer, count, offset);
  }
  int FTruncate(int fd, off_t length) override {
    if (cuts_only_ && Strike(fd)) return -EIO;
    return Host::FTruncate(fd, length);
  }

 private:
  // A descriptor on another file, such as the journal, is passed through without using up a
  // failure. A count of 1 falls to 0 and later calls succeed, which lets the file be put back; -1
  // is never counted down, so putting it back fails too.
  bool Strike(int fd) {
    if (failures_ == 0 || !IsOpenOn(fd, suffix_)) return false;
    if (failures_ > 0) --failures_;
    return true;
  }
  std::string suffix_;
  int failures_;  // -1: every one
  bool cuts_only_;
};

// The deciding difference between the cases is whether the failure lasts. After a single one the
// writer can restore the old bytes and length and needs no entry; when every attempt fails, the
// entry must survive for the next run.
TEST(LengthChangeWrites, AFailedWriteLeavesTheFileAsReadOrAnEntryThatFinishesIt) {
  const std::vector<FileRecord> loaded = Loaded();
  std::vector<FileRecord> grown = {Record("NEW1    .ZIP"), Record("NEW2    .ZIP")};
  grown.insert(grown.end(), loaded.begin(), loaded.end());
  const std::vector<FileRecord> shrunk(loaded.begin(), loaded.begin() + 2);
  enum Target { kDatabase, kExt };
  struct {
    const char* name;
    Target target;
    std::vector<FileRecord> records;
    int failures;
    bool cuts_only;
    bool entry_stays;
  } cases[] = {
      {"a .DIR's growth that fails once: put back", kDatabase, grown, 1, false, false},
      {"a .DIR grown whose cut fails once: put back to its old length", kDatabase, grown, 1, true,
       false},
      {"a .DIR's cut that fails once: put back, length and all", kDatabase, shrunk, 1, true, false},
      {"a .DIR's growth that cannot be put back: the entry stays", kDatabase, grown, -1, false,
       true},
      {"a .DIR's cut that cannot be put back: the entry stays", kDatabase, shrunk, -1, true, true},
      {"a .ext's cut that fails once: put back", kExt, {}, 1, true, false},
      {"a .ext's write that cannot be put back: the entry stays", kExt, {}, -1, false, true},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    BuildBoard(board);
    board.WriteFile("DATA/A.EXT", kFirst + kSecond);
    const std::string old_file = c.target == kDatabase ? DatabaseBytes(Loaded()) : kFirst + kSecond;
    // The count follows the records of the case: 7 for the grown database, 2 for the shrunk one.
    // The .ext cases have no records and don't use this header.
    const FileRecord header = NewHeader(c.records.size());
    const std::string new_file =
        c.target == kDatabase ? DatabaseBytes(c.records, HeaderText(header)) : kSecond;
    const std::string path = c.target == kDatabase ? "DATA/A.DIR" : "DATA/A.EXT";
    FailingTargetHost host(c.target == kDatabase ? "/A.DIR" : "/A.EXT", c.failures, c.cuts_only);
    const int ended = RunBoardWrites(board, &host, "A", nullptr, [&](BoardWrites& w) {
      if (c.target == kDatabase) {
        WriteDatabaseFile(w.run, w.database, w.journal, header, c.records);
        return;
      }
      SmallBoardFile ext;
      EXPECT_FALSE(ReadSmallBoardFile(w.run, w.journal, "A.EXT", LockDeadlineIn(0), &ext));
      WriteSmallBoardFile(w.run, w.journal, ext, kSecond);
    });
    // The run ends with the same code whether or not the file was put back: restoring the old
    // bytes does not turn the failed write into a success.
    EXPECT_EQ(ended, 57) << c.name;
    EXPECT_EQ(board.Exists(kJournal), c.entry_stays) << c.name;
    if (!c.entry_stays) {
      EXPECT_TRUE(board.ReadFile(path) == old_file) << c.name;
      continue;
    }
    // The journal says it holds an entry that changes a length.
    EXPECT_TRUE(board.ReadFile(kJournal).substr(0, kJournalFileHeaderSize) == FileHeader(3))
        << c.name;
    // This run uses the real host, so the writes work again. It finishes the entry forward: the
    // file gets the new content, not the old one that the failed run tried to restore.
    RunResult next = board.Run(kReportOnly);
    EXPECT_EQ(next.console, kBanner + "Recovered " + path.substr(5) +
                                " from the journal of an interrupted run.\r\n" + kReadingAreaList +
                                kProcessed)
        << c.name;
    EXPECT_TRUE(board.ReadFile(path) == new_file) << c.name;
    EXPECT_FALSE(board.Exists(kJournal)) << c.name;
  }
}

// A host on which another writer, one that ignores the lock, cuts the file
// named by `suffix` to `length` bytes just before its first flush.
class CutBeforeFlushHost : public Host {
 public:
  CutBeforeFlushHost(std::string path, std::string suffix, off_t length)
      : path_(std::move(path)), suffix_(std::move(suffix)), length_(length) {}
  // The cut is made once, on the first flush of the target, and through the path rather than the
  // descriptor. It therefore lands after the writer's earlier checks, and the flush itself then
  // goes ahead as usual.
  int FDataSync(int fd) override {
    if (!cut_ && IsOpenOn(fd, suffix_)) {
      cut_ = true;
      EXPECT_EQ(::truncate(path_.c_str(), length_), 0);
    }
    return Host::FDataSync(fd);
  }

 private:
  std::string path_;
  std::string suffix_;
  off_t length_;
  bool cut_ = false;
};

// Unlike a device error, a change by another writer is reported as a result and the run goes on to
// end with 0. The new bytes must be undone and the entry retired, since it describes a file that
// no longer exists in that form.
TEST(LengthChangeWrites, ALengthAnotherWriterChangesMeanwhileGetsTheReadBytesBack) {
  const std::vector<FileRecord> loaded = Loaded();
  std::vector<FileRecord> grown = {Record("NEW1    .ZIP")};
  grown.insert(grown.end(), loaded.begin(), loaded.end());
  const std::string old_database = DatabaseBytes(loaded);
  const std::string old_ext = kFirst + kSecond;
  // The other writer leaves 500 bytes: the read ones go back as far as
  // that, and the file is not lengthened.
  constexpr off_t kLeft = 500;
  for (bool database : {true, false}) {
    BoardFixture board;
    BuildBoard(board);
    board.WriteFile("DATA/A.EXT", old_ext);
    const std::string path = database ? "DATA/A.DIR" : "DATA/A.EXT";
    CutBeforeFlushHost host(board.Path(path), database ? "/A.DIR" : "/A.EXT", kLeft);
    const int ended = RunBoardWrites(board, &host, "A", nullptr, [&](BoardWrites& w) {
      if (database) {
        EXPECT_EQ(WriteDatabaseFile(w.run, w.database, w.journal, NewHeader(6), grown),
                  RegionWrite::ChangedDuringWrite);
        return;
      }
      SmallBoardFile ext;
      EXPECT_FALSE(ReadSmallBoardFile(w.run, w.journal, "A.EXT", LockDeadlineIn(0), &ext));
      // Swapping the two entries keeps the length at 1110 bytes but changes byte 0, so here the
      // other writer's cut is the only change of length. Finding the old 'E' at the start
      // afterwards proves that the write was undone.
      EXPECT_EQ(WriteSmallBoardFile(w.run, w.journal, ext, kSecond + kFirst),
                SmallFileWrite::ChangedDuringWrite);
      CloseSmallBoardFile(w.run, ext);
    });
    EXPECT_EQ(ended, 0) << path;
    const std::string old_file = database ? old_database : old_ext;
    EXPECT_TRUE(board.ReadFile(path) == old_file.substr(0, kLeft)) << path;
    EXPECT_FALSE(board.Exists(kJournal)) << path;
  }
}

TEST(LengthChangeWrites, AnAreaOfItsHeaderAloneTakesItsFirstRecords) {
  // Read after an area of five records: the table holds none of them.
  BoardFixture board;
  // Area A is loaded first and E is then read into the same database object. Records left over
  // from A would show up in E.DIR, and a write aimed at the wrong file would show up in A.DIR.
  board.WriteBoard({{"Uploads", "A"}, {"Empty", "E"}}, {{"A", Loaded()}, {"E", {}}});
  const std::vector<FileRecord> added = {Record("NEW1    .ZIP"), Record("NEW2    .ZIP")};
  const int ended = RunBoardWrites(board, nullptr, "A", nullptr, [&](BoardWrites& w) {
    // An ASSERT inside a lambda leaves only the lambda, so the checks after RunBoardWrites still
    // run if this one fails.
    ASSERT_EQ(LoadDatabase(w.run, kBoardDataDirectory, "E", w.database, 0), kNoFileRecords);
    EXPECT_EQ(WriteDatabaseFile(w.run, w.database, w.journal, NewHeader(2), added),
              RegionWrite::Written);
  });
  EXPECT_EQ(ended, 0);
  EXPECT_TRUE(board.ReadFile("DATA/E.DIR") == DatabaseBytes(added, HeaderText(NewHeader(2))));
  EXPECT_TRUE(board.ReadFile("DATA/A.DIR") == DatabaseBytes(Loaded()));
  EXPECT_FALSE(board.Exists(kJournal));
}

// The order inside the lambda matters: the files are read, then changed behind the writer's back,
// then the whole tree is noted, and only then is the write tried. An equal tree afterwards means
// that the refused write altered nothing that ReadTree sees.
TEST(LengthChangeWrites, AFileChangedSinceItWasReadIsNotWritten) {
  enum Change { kDatabaseRewritten, kExtRewritten, kExtMadeMeanwhile, kLinkUnderTheName };
  struct {
    const char* name;
    Change change;
  } cases[] = {
      {"a .DIR written past the lock since it was loaded", kDatabaseRewritten},
      {"a .ext written past the lock since it was read", kExtRewritten},
      {"a missing .ext that another process made since", kExtMadeMeanwhile},
      {"a link that stands under a missing .ext's name is never followed", kLinkUnderTheName},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    BuildBoard(board);
    // In the other cases the .ext doesn't exist yet, so the read below records it as missing. That
    // is what the last two cases need before something appears under its name.
    if (c.change == kExtRewritten) board.WriteFile("DATA/A.EXT", kFirst);
    std::vector<FileRecord> grown = Loaded();
    grown.push_back(Record("NEW1    .ZIP"));
    Tree changed;
    RunBoardWrites(board, nullptr, "A", nullptr, [&](BoardWrites& w) {
      SmallBoardFile ext;
      EXPECT_FALSE(ReadSmallBoardFile(w.run, w.journal, "A.EXT", LockDeadlineIn(0), &ext));
      switch (c.change) {
        case kDatabaseRewritten: board.WriteFile("DATA/A.DIR", DatabaseBytes(grown)); break;
        case kExtRewritten: {
          // Past the lock, as a writer that ignores it would.
          int fd = ::open(board.Path("DATA/A.EXT").c_str(), O_WRONLY);
          // One byte turns 'E' into 'X' and the length stays 495, so comparing lengths alone would
          // not notice the change.
          ASSERT_EQ(::pwrite(fd, "X", 1, 0), 1);
          ::close(fd);
          break;
        }
        case kExtMadeMeanwhile: board.WriteFile("DATA/A.EXT", "made by the board"); break;
        case kLinkUnderTheName:
          // The link's target doesn't exist. A writer that followed the link while creating the
          // file would make ELSEWHERE.EXT, which the last check of the loop looks for.
          std::filesystem::create_symlink(board.Path("ELSEWHERE.EXT"), board.Path("DATA/A.EXT"));
          break;
      }
      changed = ReadTree(board);
      if (c.change == kDatabaseRewritten) {
        EXPECT_EQ(WriteDatabaseFile(w.run, w.database, w.journal, NewHeader(6), grown),
                  RegionWrite::ChangedBeforeWrite)
            << c.name;
      } else {
        EXPECT_EQ(WriteSmallBoardFile(w.run, w.journal, ext, kFirst + kSecond),
                  SmallFileWrite::ChangedBeforeWrite)
            << c.name;
      }
      CloseSmallBoardFile(w.run, ext);
    });
    EXPECT_EQ(ReadTree(board), changed) << c.name;
    EXPECT_FALSE(board.Exists("ELSEWHERE.EXT")) << c.name;
  }
}

TEST(LengthChangeWrites, AMissingFileIsMadeWithTheBoardsModeAndFlushedBeforeItsEntry) {
  BoardFixture board;
  BuildBoard(board);
  // The umask belongs to the whole process, so the old one is put back after the run. A mask of
  // 027 takes away the group's write bit and all bits for others, which makes the 0640 checked
  // below tell whether the umask was respected.
  const mode_t umask = ::umask(027);
  const int ended = RunBoardWrites(board, nullptr, "A", nullptr, [&](BoardWrites& w) {
    SmallBoardFile allow;
    EXPECT_FALSE(ReadSmallBoardFile(w.run, w.journal, "allow.dat", LockDeadlineIn(0), &allow));
    EXPECT_EQ(allow.state, SmallFileState::Missing);
    std::string entries = std::string("foo.zip") + std::string(6, '\0');
    EXPECT_EQ(WriteSmallBoardFile(w.run, w.journal, allow, entries), SmallFileWrite::Written);
    CloseSmallBoardFile(w.run, allow);
    // The file was made as allow.dat and is asked for here in capitals: the lookup must find the
    // existing spelling instead of reporting it missing. The first handle is closed before this
    // read, which has a lock deadline of 0.
    EXPECT_FALSE(ReadSmallBoardFile(w.run, w.journal, "ALLOW.DAT", LockDeadlineIn(0), &allow));
    EXPECT_EQ(allow.state, SmallFileState::Read);
    EXPECT_EQ(allow.bytes, entries);
    CloseSmallBoardFile(w.run, allow);
  });
  ::umask(umask);
  EXPECT_EQ(ended, 0);
  struct stat info;
  ASSERT_EQ(::stat(board.Path("DATA/allow.dat").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_FALSE(board.Exists(kJournal));
}

TEST(LengthChangeWrites, TheGuardFinishesAWriteTheRunDidNotLiveToFinish) {
  // The run enters a .ext's cut into the journal, writes the new bytes'
  // first block and is gone: the guard writes the rest and cuts the file.
  BoardFixture board;
  BuildBoard(board);
  const std::string old_ext = kFirst + kSecond + kFirst;
  const std::string new_ext = kSecond;
  board.WriteFile("DATA/A.EXT", old_ext);
  {
    // The guard must outlive RunBoardWrites but not this block: leaving the block is what tells it
    // that the run is gone.
    WriteGuard guard;
    ASSERT_TRUE(guard.Start());
    RunBoardWrites(board, nullptr, "A", &guard, [&](BoardWrites& w) {
      SmallBoardFile ext;
      ASSERT_FALSE(ReadSmallBoardFile(w.run, w.journal, "A.EXT", LockDeadlineIn(0), &ext));
      // The entry has to be in the journal before the first byte of the target changes, or the
      // guard would have nothing to finish from. Offset 0 is right because the old file starts
      // with 'E' and the new one with 'D'.
      ASSERT_FALSE(JournalTailWrite(w.run, w.journal, ext.fd, ext.path, 0, old_ext, new_ext));
      // Of the 615 new bytes, 512 are written. The guard is left with 103 bytes to write and the
      // cut from 1605 bytes down to 615.
      ASSERT_EQ(::pwrite(ext.fd, new_ext.data(), kJournalBlockSize, 0), 512);
      ::close(ext.fd);  // killed: its descriptors close without letting the lock go
      RaiseUnrecoverable(kDeviceIoError);
    });
  }  // the run's end of the guard closes
  // The board's next open waits for the guard to let the file go.
  EXPECT_TRUE(ReadAsTheBoardDoes(board.Path("DATA/A.EXT")) == new_ext);
  // The file was already checked before this run, so the guard must have done the work. The
  // expected console, which names no recovery, confirms that this run found nothing to finish.
  RunResult next = board.Run(kReportOnly);
  EXPECT_EQ(next.console, kStart + kProcessed);
  EXPECT_TRUE(board.ReadFile("DATA/A.EXT") == new_ext);
  EXPECT_FALSE(board.Exists(kJournal));
}

}  // namespace
}  // namespace kordelan::testing
