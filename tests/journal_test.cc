// The board's lock and the write-ahead journal, end to end: a second run
// stops at once; what an interrupted run left in KORDELAN.JNL is finished,
// dropped or kept; a board where no journal can be made runs as before.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "boarddata/journal_entry.h"
#include "boarddata/journal_format.h"
#include "expected_output.h"
#include "support/fault_host.h"
#include "support/read_only_host.h"

namespace kordelan::testing {
namespace {

constexpr char kJournal[] = "DATA/KORDELAN.JNL";
// With sorting and size updates both off, the run itself has no reason to write A.DIR, so a change
// seen in the file comes from the journal's recovery, and the listing shows the order that
// recovery left behind.
const std::vector<std::string> kReportOnly = {"/NOSORT", "/NOSIZE", "/R=OUT.TXT"};

// Five records out of name order: their region spans two of the file's
// 512-byte blocks.
std::vector<FileRecord> Unsorted() {
  // With 144-byte records and the header in front, the region runs from byte 144 to byte 864. The
  // names go strictly down, which Sorted() relies on, and C stands third in both orders, so only
  // the four records around it move.
  return {Record("E       .TXT"), Record("D       .TXT"), Record("C       .TXT"),
          Record("B       .TXT"), Record("A       .TXT")};
}
std::vector<FileRecord> Sorted() {
  // Reading the list backwards is the sorted order only because Unsorted() is in exactly
  // descending name order; a record added there out of that order would make this, and each
  // expectation built on it, wrong.
  std::vector<FileRecord> records = Unsorted();
  return {records.rbegin(), records.rend()};
}

void BuildBoard(const BoardFixture& board) {
  board.WriteBoard({{"Uploads", "A"}}, {{"A", Unsorted()}});
}

// The entry a run that sorts A.DIR writes before it writes the region.
JournalEntry SortEntry(const BoardFixture& board) {
  return AreaAJournalEntry(board, Unsorted(), Sorted());
}

// The records have size 0, a second number of 0 and an empty last field. Each line is therefore
// the name, the size right-aligned in nine columns, the second number in fifteen, and the blank
// that would stand before the last field.
std::string Listing(const std::vector<std::string>& names) {
  std::vector<std::string> lines;
  for (const std::string& name : names) {
    lines.push_back(name + "        0" + std::string(14, ' ') + "0 ");
  }
  return ReportBlock("Uploads", lines);
}

TEST(BoardLock, ASecondRunStopsAtOnceAndTouchesNothing) {
  BoardFixture board;
  BuildBoard(board);
  // The report named on the second command line exists beforehand and is part of the tree that is
  // compared: a run that opened and emptied it before it asked for the lock would be caught here.
  board.WriteFile("OUT.TXT", "the listing of the run that holds the board\r\n");
  // The lock is an flock on the data directory itself, not a lock file, so taking it leaves no
  // trace in the tree. It lasts as long as this descriptor stays open.
  int held = ::open(board.Path("DATA").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  Tree before = ReadTree(board);
  RunResult second = board.Run({"/R=OUT.TXT"});
  EXPECT_EQ(second.console,
            kBanner + "ERROR - Another run is working on this board!  Exiting...\r\n");
  // A DOS-style word alone gives status 0 even for a refused run; with a long option the same
  // refusal gives 2, as in the busy board's case of the Recover test below.
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_EQ(ReadTree(board), before);
  ::close(held);  // the first run ends: the board is free again
  RunResult third = board.Run({"/R=OUT.TXT"});
  EXPECT_EQ(third.console, kStart +
                               "Reading A.DIR... Sorting... Updating sizes... Writing "
                               "report... Done.\r\n");
}

// Each case plants the bytes of A.DIR and a journal, makes one run and then checks the console,
// the file, whether the journal stays and the listing. The recovery's messages come between the
// banner and the line about the area list, so the journal is settled before an area is looked at.
TEST(Journal, WhatAnInterruptedRunLeftIsFinishedDroppedOrKept) {
  const std::string recovered = "Recovered A.DIR from the journal of an interrupted run.\r\n";
  const std::string kept = "ERROR - A.DIR does not match KORDELAN.JNL; the entry is kept.\r\n";
  const std::string not_processed =
      "ERROR - A.DIR has an entry in KORDELAN.JNL; not processed.\r\n";
  // Both images are 864 bytes long, with records at 144, 288, 432, 576 and 720. The cuts in the
  // cases are measured against 512-byte blocks: 512 is a block boundary, so a mix cut there has
  // each block wholly old or wholly new, while 600 and 700 lie inside the second block.
  const std::string old_file = DatabaseBytes(Unsorted());
  const std::string new_file = DatabaseBytes(Sorted());
  const std::string sorted_listing =
      Listing({"A       .TXT", "B       .TXT", "C       .TXT", "D       .TXT", "E       .TXT"});
  const std::string unsorted_listing =
      Listing({"E       .TXT", "D       .TXT", "C       .TXT", "B       .TXT", "A       .TXT"});
  const std::string processed = "Reading A.DIR... Writing report... Done.\r\n";
  // What is planted as the journal: a complete entry, its first half, an entry whose inode is not
  // that of A.DIR, or such an entry followed by a complete one.
  enum Journal { kWhole, kTorn, kOtherFile, kKeptThenWhole };
  struct {
    const char* name;
    Journal journal;
    std::string database_before;
    std::string console;
    std::string database_after;
    bool journal_stays;
  } cases[] = {
      {"the file still holds the old region: the new one is written", kWhole, old_file,
       kBanner + recovered + kReadingAreaList + processed, new_file, false},
      {"the file holds the new region already", kWhole, new_file,
       kBanner + recovered + kReadingAreaList + processed, new_file, false},
      {"the file holds old and new blocks: the new one is written", kWhole,
       old_file.substr(0, 512) + new_file.substr(512),
       kBanner + recovered + kReadingAreaList + processed, new_file, false},
      {"an entry cut short never reached the file: it is dropped", kTorn, old_file,
       kStart + processed, old_file, false},
      {"the board changed a byte since: kept, and the area left alone", kWhole,
       std::string(old_file).replace(700, 1, "x"),
       kBanner + kept + kReadingAreaList + not_processed,
       std::string(old_file).replace(700, 1, "x"), true},
      {"a block half old and half new is no state the write left: kept", kWhole,
       old_file.substr(0, 600) + new_file.substr(600),
       kBanner + kept + kReadingAreaList + not_processed,
       old_file.substr(0, 600) + new_file.substr(600), true},
      {"another file stands under the name now: kept", kOtherFile, old_file,
       kBanner + kept + kReadingAreaList + not_processed, old_file, true},
      {"a kept entry stays while the next one is finished", kKeptThenWhole, old_file,
       kBanner + kept + recovered + kReadingAreaList + not_processed, new_file, true},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    BuildBoard(board);
    // A.DIR gets its bytes before the entry is made. The entry knows its target by inode, so a
    // later write that put a new file in place would turn even the good entry into one that does
    // not match.
    board.WriteFile("DATA/A.DIR", c.database_before);
    JournalEntry entry = SortEntry(board);
    std::string whole = EncodeJournalEntry(entry);
    JournalEntry other = entry;
    // Only the inode differs; name, header record and regions stay right. The refusal therefore
    // rests on the file's identity alone, as when a file has been replaced under the same name.
    other.target.inode += 1;
    std::string journal;
    switch (c.journal) {
      case kWhole: journal = whole; break;
      // The entry is written before the region, so half an entry means that the region was not yet
      // touched and there is nothing to finish. The expected console shows that it is dropped
      // without a message.
      case kTorn: journal = whole.substr(0, whole.size() / 2); break;
      case kOtherFile: journal = EncodeJournalEntry(other); break;
      // The entry that cannot be matched comes first, so the good one is reached only if reading
      // goes on past a refusal. A.DIR then ends up sorted, yet the area is still held back,
      // because the kept entry names the same file.
      case kKeptThenWhole: journal = EncodeJournalEntry(other) + whole; break;
    }
    // The entries are planted bare, without the header that JournalFileBytes() puts in front, so
    // these cases also show that a journal without it is read. One that stays comes back with the
    // header.
    board.WriteFile(kJournal, journal);
    RunResult run = board.Run(kReportOnly);
    EXPECT_EQ(run.console, c.console) << c.name;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing hundreds of binary bytes; the
    // case's name is what identifies it.
    EXPECT_TRUE(board.ReadFile("DATA/A.DIR") == c.database_after) << c.name;
    EXPECT_EQ(board.Exists(kJournal), c.journal_stays) << c.name;
    if (c.journal_stays) {
      // Rewritten in this version's form, with the entries kept.
      std::string left = c.journal == kKeptThenWhole ? EncodeJournalEntry(other) : journal;
      EXPECT_TRUE(board.ReadFile(kJournal) == JournalFileBytes(left)) << c.name;
    }
    // An area held back by a kept entry is not listed, so the report is checked only where the
    // journal is gone. There its order proves that the area was read after the recovery had
    // written it.
    if (!c.journal_stays) {
      EXPECT_EQ(board.ReadFile("OUT.TXT"),
                c.database_after == new_file ? sorted_listing : unsorted_listing)
          << c.name;
    }
  }
}

// A host on which the journal cannot be made, as on a board whose data
// directory is not writable while its .DIR files are.
class NoJournalHost : public Host {
 public:
  int OpenAt(int dir_fd, const char* name, int flags, mode_t mode) override {
    // A host call reports failure as a negated errno value. Only an open that would create the
    // journal is refused; an open that merely looks for one goes through and finds what is really
    // there.
    if ((flags & O_CREAT) != 0 && std::strcmp(name, "KORDELAN.JNL") == 0) return -EACCES;
    return Host::OpenAt(dir_fd, name, flags, mode);
  }
};

TEST(Journal, WithoutAJournalTheRunWritesAsBefore) {
  BoardFixture board;
  BuildBoard(board);
  NoJournalHost host;
  RunResult run = board.RunInProcess({"/NOSIZE"}, &host);
  // The console is that of an ordinary run: the missing journal is not announced, and the sort is
  // written without an entry to fall back on.
  EXPECT_EQ(run.console, kStart + "Reading A.DIR... Sorting... Done.\r\n");
  EXPECT_TRUE(board.ReadFile("DATA/A.DIR") == DatabaseBytes(Sorted()));
  EXPECT_FALSE(board.Exists(kJournal));
}

TEST(Journal, AJournalThatCannotBeWrittenLeavesTheAreaUntouched) {
  // The condition is the error number that the console line carries: a full disk (ENOSPC) becomes
  // 61 and an I/O error (EIO) 57, whether the write or the flush reports it.
  struct {
    const char* name;
    unsigned kind;
    int error;
    int condition;
  } cases[] = {
      {"a full disk", static_cast<unsigned>(HostCall::PWrite), ENOSPC, 61},
      {"an I/O error", static_cast<unsigned>(HostCall::PWrite), EIO, 57},
      {"a flush that fails", static_cast<unsigned>(HostCall::FDataSync), EIO, 57},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    BuildBoard(board);
    FaultHost host;
    // The first write and the first flush of a run both belong to the journal, so either failure
    // arrives while the region of A.DIR is still untouched. That is why the old bytes are expected
    // without any undo.
    host.Arm(c.kind, 1, c.error);  // the journal's entry comes first
    RunResult run = board.RunInProcess({"/NOSIZE"}, &host);
    EXPECT_EQ(run.console, kStart + "Reading A.DIR... Sorting... " + Unrecoverable(c.condition))
        << c.name;
    EXPECT_TRUE(board.ReadFile("DATA/A.DIR") == DatabaseBytes(Unsorted())) << c.name;
    EXPECT_FALSE(board.Exists(kJournal)) << c.name;
  }
}

TEST(Journal, AWriteThatCannotBeUndoneLeavesItsEntryForTheNextRun) {
  BoardFixture board;
  BuildBoard(board);
  FaultHost host;
  // The journal's header and the entry's write go through; the region's
  // and every undo fail, so the run cannot know what the file holds: only
  // the entry can tell.
  host.Arm(static_cast<unsigned>(HostCall::PWrite), 3, EIO, /*short_write=*/false,
           /*persistent=*/true);
  RunResult run = board.RunInProcess({"/NOSIZE"}, &host);
  // The line is the same as for a failed write that was put back, as in
  // AWriteBackThatFailsOnceIsTriedAgain. What tells the two apart is the journal: it stays here
  // and is gone there.
  EXPECT_EQ(run.console, kStart + "Reading A.DIR... Sorting... " + Unrecoverable(57));
  ASSERT_TRUE(board.Exists(kJournal));
  // This run has no faults armed. It writes the new region from the entry first, so the sort that
  // follows finds the records in order already.
  RunResult next = board.RunInProcess({"/NOSIZE"});
  EXPECT_EQ(next.console, kBanner + "Recovered A.DIR from the journal of an interrupted run.\r\n" +
                              kReadingAreaList + "Reading A.DIR... Sorting... Done.\r\n");
  EXPECT_TRUE(board.ReadFile("DATA/A.DIR") == DatabaseBytes(Sorted()));
  EXPECT_FALSE(board.Exists(kJournal));
}

TEST(Journal, AShorterEntryEndsAtAMarkBeforeTheLongerOneRetired) {
  BoardFixture board;
  // Two records against the five of area A make the entry for B the shorter one. Written over A's
  // retired entry, it leaves the tail of that entry behind it in the file.
  const std::vector<FileRecord> shorter = {Record("Z       .ZIP"), Record("Y       .ZIP")};
  board.WriteBoard({{"Uploads", "A"}, {"Games", "B"}}, {{"A", Unsorted()}, {"B", shorter}});
  FaultHost host;
  // The journal's header, A's entry, region and retirement, then B's entry
  // and its end mark go through; B's region and every undo fail, so B's
  // entry stays.
  host.Arm(static_cast<unsigned>(HostCall::PWrite), 7, EIO, /*short_write=*/false,
           /*persistent=*/true);
  RunResult run = board.RunInProcess({"/NOSIZE"}, &host);
  EXPECT_EQ(run.console, kStart + "Reading A.DIR... Sorting... Done.\r\n" +
                             "Reading B.DIR... Sorting... " + Unrecoverable(57));
  const std::string file = board.ReadFile(kJournal);
  ASSERT_TRUE(file.substr(0, 16) == JournalFileBytes(""));
  // The file's 16-byte header is taken off because DecodeJournal() is given the entries alone; the
  // offsets in `ends` count from here as well.
  std::string journal = file.substr(16);
  JournalContent content = DecodeJournal(journal);
  ASSERT_EQ(content.entries.size(), 1u);
  EXPECT_EQ(content.entries[0].target_name, "C:\\DATA\\B.DIR");
  const uint64_t end = content.ends[0];
  // Without leftover bytes beyond the mark the next check would prove nothing, so this is asserted
  // first. The zero bytes at `end` are what stops a reader from taking the rest of A's old entry
  // for another entry.
  ASSERT_GT(journal.size(), end + kJournalEndMarkWidth) << "A's longer entry lies beyond";
  EXPECT_EQ(journal.substr(end, kJournalEndMarkWidth), std::string(kJournalEndMarkWidth, '\0'));

  RunResult next = board.RunInProcess({"/NOSIZE"});
  EXPECT_EQ(next.console, kBanner + "Recovered B.DIR from the journal of an interrupted run.\r\n" +
                              kReadingAreaList + "Reading A.DIR... Sorting... Done.\r\n" +
                              "Reading B.DIR... Sorting... Done.\r\n");
  EXPECT_TRUE(board.ReadFile("DATA/B.DIR") == DatabaseBytes({shorter[1], shorter[0]}));
  EXPECT_FALSE(board.Exists(kJournal));
}

TEST(Journal, AfterTheRunTheJournalHoldsOnlyTheEntryItKept) {
  BoardFixture board;
  const std::vector<FileRecord> games = {Record("Z       .ZIP"), Record("Y       .ZIP")};
  board.WriteBoard({{"Uploads", "A"}, {"Games", "B"}}, {{"A", Unsorted()}, {"B", games}});
  // The planted entry names A.DIR with a wrong inode, so it is kept and holds back area A. Area B
  // must still be sorted through the same journal, behind an entry that has to survive unchanged.
  JournalEntry other = SortEntry(board);
  other.target.inode += 1;
  const std::string kept_entry = EncodeJournalEntry(other);
  board.WriteFile(kJournal, kept_entry);
  RunResult run = board.RunInProcess({"/NOSIZE"});
  EXPECT_EQ(run.console, kBanner +
                             "ERROR - A.DIR does not match KORDELAN.JNL; the entry is kept.\r\n" +
                             kReadingAreaList +
                             "ERROR - A.DIR has an entry in KORDELAN.JNL; not processed.\r\n" +
                             "Reading B.DIR... Sorting... Done.\r\n");
  EXPECT_TRUE(board.ReadFile("DATA/B.DIR") == DatabaseBytes({games[1], games[0]}));
  // B's entry, retired in place, is cut off with the run's end.
  EXPECT_TRUE(board.ReadFile(kJournal) == JournalFileBytes(kept_entry));
}

TEST(Journal, AReadOnlyDatabaseIsRefusedBeforeAnyEntry) {
  BoardFixture board;
  BuildBoard(board);
  ReadOnlyFilesHost host({"A.DIR"});
  RunResult run = board.RunInProcess({"/NOSIZE"}, &host);
  // The refusal comes after the sort in memory and before the journal gets an entry, so there is
  // nothing to undo and nothing to recover.
  EXPECT_EQ(run.console, kStart + "Reading A.DIR... Sorting... " + Unrecoverable(75));
  EXPECT_TRUE(board.ReadFile("DATA/A.DIR") == DatabaseBytes(Unsorted()));
  // An entry left behind would hold the area back from every later run.
  EXPECT_FALSE(board.Exists(kJournal));
  // A run with the ordinary host now sorts the area, and no recovery line appears between the
  // banner and the area list: the refused run left nothing that could hold the area back.
  RunResult next = board.RunInProcess({"/NOSIZE"});
  EXPECT_EQ(next.console, kStart + "Reading A.DIR... Sorting... Done.\r\n");
}

TEST(Journal, AnEntryWhoseHeaderTheFileNoLongerHasIsKept) {
  // Same file, same length, its region still the old records: only the
  // header record tells that the board has written the file since.
  BoardFixture board;
  BuildBoard(board);
  JournalEntry entry = SortEntry(board);
  // Flipping one bit in the entry's copy of the header record gives the same mismatch as a header
  // changed in the file, while A.DIR keeps the bytes it is compared with below.
  entry.header_record[kFileNameOffset] ^= 1;
  board.WriteFile(kJournal, EncodeJournalEntry(entry));
  RunResult run = board.Run(kReportOnly);
  EXPECT_EQ(run.console, kBanner +
                             "ERROR - A.DIR does not match KORDELAN.JNL; the entry is kept.\r\n" +
                             kReadingAreaList +
                             "ERROR - A.DIR has an entry in KORDELAN.JNL; not processed.\r\n");
  EXPECT_TRUE(board.ReadFile("DATA/A.DIR") == DatabaseBytes(Unsorted()));
}

// A host on which the first `failures` writes of A.DIR's region fail with
// EIO without writing anything.
class FailingRegionHost : public Host {
 public:
  explicit FailingRegionHost(int failures) : failures_(failures) {}
  ssize_t PWrite(int fd, const void* buffer, size_t count, off_t offset) override {
    // The region starts right after the header record, at byte kFileRecordSize. The offset alone
    // decides, not the descriptor, and writes that put old records back at this offset use up the
    // count too.
    if (offset == static_cast<off_t>(kFileRecordSize) && failures_ > 0) {
      --failures_;
      return -EIO;
    }
    return Host::PWrite(fd, buffer, count, offset);
  }

 private:
  int failures_;
};

TEST(Journal, AWriteBackThatFailsOnceIsTriedAgain) {
  // The region's write and the first write of the old records fail; the
  // second puts them back, so the entry is done with and the file whole.
  BoardFixture board;
  BuildBoard(board);
  FailingRegionHost host(2);
  RunResult run = board.RunInProcess({"/NOSIZE"}, &host);
  // The successful write-back does not hide the failure: the run still ends with the I/O error,
  // though the file and the board are as they were before.
  EXPECT_EQ(run.console, kStart + "Reading A.DIR... Sorting... " + Unrecoverable(57));
  EXPECT_TRUE(board.ReadFile("DATA/A.DIR") == DatabaseBytes(Unsorted()));
  EXPECT_FALSE(board.Exists(kJournal));
}

TEST(Journal, AnEntryIsTheFileOfItsNameInTheDataDirectoryHoweverTheRunNamesIt) {
  // An entry a run through CHAIN.TXT (DATA\) kept, met by a run given
  // --data-dir=DATA, and the other way round: the same file, held alike.
  for (bool kept_by_chain_run : {true, false}) {
    BoardFixture board;
    BuildBoard(board);
    JournalEntry other = SortEntry(board);
    other.target.inode += 1;  // no longer the file it was: kept
    // An entry from a run given --data-dir has a name of this form: byte 1 in place of the drive
    // letter and no DATA in the path. The two forms differ as text, so comparing whole names would
    // miss the match.
    if (!kept_by_chain_run) other.target_name = std::string("\x01:\\A.DIR");
    board.WriteFile(kJournal, EncodeJournalEntry(other));
    const std::vector<std::string> arguments =
        kept_by_chain_run ? std::vector<std::string>{"--data-dir=DATA", "/NOSIZE"}
                          : std::vector<std::string>{"/NOSIZE"};
    RunResult run = board.Run(arguments);
    EXPECT_NE(run.console.find("ERROR - A.DIR has an entry in KORDELAN.JNL; not processed."),
              std::string::npos)
        << kept_by_chain_run << run.console;
    EXPECT_TRUE(board.ReadFile("DATA/A.DIR") == DatabaseBytes(Unsorted())) << kept_by_chain_run;
  }
}

// With --recover the run ends after the journal: no expected console has the area list line. The
// status is 0 when nothing is left to do, 1 when an entry had to be kept, and 2 when the journal
// could not be worked on at all.
TEST(Recover, FinishesWhatAnInterruptedRunLeftAndEnds) {
  const std::string old_file = DatabaseBytes(Unsorted());
  const std::string new_file = DatabaseBytes(Sorted());
  enum Plant { kNothing, kWhole, kOtherFile, kHeldByTheBoard, kForeignJournal, kBusyBoard };
  struct {
    const char* name;
    Plant plant;
    std::string console;
    int exit_code;
    std::string database_after;
    bool journal_stays;
  } cases[] = {
      {"no journal", kNothing, kBanner + "Nothing to recover.\r\n", 0, old_file, false},
      {"a whole entry", kWhole,
       kBanner + "Recovered A.DIR from the journal of an interrupted run.\r\n", 0, new_file, false},
      {"an entry whose file has changed", kOtherFile,
       kBanner + "ERROR - A.DIR does not match KORDELAN.JNL; the entry is kept.\r\n", 1, old_file,
       true},
      {"an entry whose file the board holds", kHeldByTheBoard,
       kBanner + "ERROR - A.DIR is in use by the board; its entry in KORDELAN.JNL is kept.\r\n", 1,
       old_file, true},
      {"a journal of another program's", kForeignJournal,
       kBanner + "ERROR - KORDELAN.JNL is not this program's journal!  Exiting...\r\n", 2, old_file,
       true},
      {"another run holds the board", kBusyBoard,
       kBanner + "ERROR - Another run is working on this board!  Exiting...\r\n", 2, old_file,
       true},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    BuildBoard(board);
    JournalEntry entry = SortEntry(board);
    JournalEntry other = entry;
    other.target.inode += 1;
    switch (c.plant) {
      case kNothing: break;
      // The two held cases plant the same good entry as the plain one, so only the lock can be the
      // reason that it is not finished.
      case kWhole:
      case kHeldByTheBoard:
      case kBusyBoard: board.WriteFile(kJournal, EncodeJournalEntry(entry)); break;
      case kOtherFile: board.WriteFile(kJournal, EncodeJournalEntry(other)); break;
      case kForeignJournal: board.WriteFile(kJournal, "someone else's file"); break;
    }
    int held = -1;
    if (c.plant == kHeldByTheBoard || c.plant == kBusyBoard) {
      // A lock on DATA is the one another run would hold and refuses the whole recovery; a lock on
      // A.DIR is the board's own and keeps back only that file's entry.
      held = ::open(board.Path(c.plant == kBusyBoard ? "DATA" : "DATA/A.DIR").c_str(), O_RDONLY);
      ASSERT_EQ(::flock(held, LOCK_EX), 0) << c.name;
    }
    RunResult run = board.Run({"--recover", "--lock-wait=0"});
    // The descriptor is closed only after the run has ended, since closing it gives up the lock
    // that the case depends on.
    if (held >= 0) ::close(held);
    EXPECT_EQ(run.console, c.console) << c.name;
    EXPECT_EQ(run.exit_code, c.exit_code) << c.name;
    EXPECT_TRUE(board.ReadFile("DATA/A.DIR") == c.database_after) << c.name;
    EXPECT_EQ(board.Exists(kJournal), c.journal_stays) << c.name;
  }
}

TEST(Recover, TakesNoReport) {
  BoardFixture board;
  BuildBoard(board);
  RunResult run = board.Run({"--recover", "/R=OUT.TXT"});
  // The refusal comes while the options are read: there is no banner, and the report file is not
  // even created.
  EXPECT_EQ(run.console,
            "ERROR - Option '--recover' cannot be given with /R=!\r\n"
            "Type 'kordelan --help' for a list of the options.\r\n");
  EXPECT_FALSE(board.Exists("OUT.TXT"));
  EXPECT_EQ(run.exit_code, 2);
}

}  // namespace
}  // namespace kordelan::testing
