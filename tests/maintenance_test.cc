// End-to-end tests of the maintenance run: the order a sort leaves in each
// .DIR file, the write-back that keeps every record whole when a write
// fails, and the size update that refreshes `file_size` from the files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fstream>

#include "board_fixture.h"
#include "expected_output.h"
#include "runtime/text.h"
#include "support/fault_host.h"

namespace kordelan::testing {
namespace {

std::string Bytes(const FileRecord& r) {
  return std::string(reinterpret_cast<const char*>(r.data()), r.size());
}

// Record i (from 1) of a board whose every field grows with i, so that any
// field used as a key by mistake orders the records 1, 2, 3, ...
FileEntry Entry(int i) {
  // `d` holds a single digit, so i must be from 1 to 9: Entry(3) is FILE3   .X3X, dated 01/03/93,
  // while 10 would give a colon. Tests with larger areas build their entries themselves.
  std::string d(1, static_cast<char>('0' + i));
  FileEntry e;
  e.name = "FILE" + d + "   .X" + d + "X";
  e.description = "Description " + d;
  e.date = "01/0" + d + "/93";
  e.uploader = "User " + d;
  e.downloads = static_cast<int16_t>(i);
  e.upload_time = i;
  e.size = i;
  return e;
}

// Entries 1, 2, ... whose `field` holds `values` in turn.
template <typename T>
std::vector<FileEntry> EntriesWith(T FileEntry::*field, const std::vector<T>& values) {
  std::vector<FileEntry> entries;
  for (size_t k = 0; k < values.size(); ++k) {
    entries.push_back(Entry(static_cast<int>(k) + 1));
    // This field alone departs from Entry's rising pattern. With the values 10, -5, 9 a sort that
    // looked at another field would leave 1, 2, 3 and not the expected 3, 2, 1. Entry's range
    // allows at most nine values.
    entries.back().*field = values[k];
  }
  return entries;
}

// Neighbouring records differ in the bytes no text covers as well.
constexpr RecordFill kFill = {0x5A, 37};

// The records in `order` (positions from 1).
std::vector<FileRecord> Pick(const std::vector<FileRecord>& records,
                             const std::vector<int>& order) {
  std::vector<FileRecord> picked;
  // Order 3, 1 picks the third record and then the first. A 0, as OrderInFile gives it for a slot
  // that matches nothing, must not come in here, as it would index before the start.
  for (int k : order) picked.push_back(records[k - 1]);
  return picked;
}

// Which of `records` (from 1; 0 for none) stands at each record position
// after the header of `file`.
std::vector<int> OrderInFile(const std::string& file, const std::vector<FileRecord>& records) {
  std::vector<int> order;
  // The header is as wide as one record, so the records start at kFileRecordSize. A tail shorter
  // than a record is passed over in silence, and the write-back sweep compares the file's length
  // separately.
  for (size_t at = kFileRecordSize; at + kFileRecordSize <= file.size(); at += kFileRecordSize) {
    std::string slot = file.substr(at, kFileRecordSize);
    // The first match wins, so identical records would all be reported under the lowest number;
    // the records passed in must differ. A slot that matches none stays 0, which no expected order
    // contains, so a torn record fails the comparison.
    int found = 0;
    for (size_t k = 0; k < records.size() && found == 0; ++k) {
      if (Bytes(records[k]) == slot) found = static_cast<int>(k) + 1;
    }
    order.push_back(found);
  }
  return order;
}

const std::vector<Area> kOneArea = {{"Uploads", "A"}};

// The expected orders are those of a selection sort that takes the last of equal keys and swaps it
// into place. With keys C, A, B, A the fourth record is the last A and changes places with the
// first, which gives 4, 2, 3, 1. With three equal keys the third goes first, giving 3, 2, 1, and
// then the last of the other two is swapped in: 3, 1, 2. Equal keys thus do not keep their load
// order, and a stable sort would fail here.
TEST(Sort, EveryMethodKeepsTheLastOfEqualKeysInItsSelection) {
  struct Method {
    const char* option;
    // Sets the field the method sorts by from a rank of 0 to 2 and leaves the rest as Entry made
    // it. /M=E needs the record number as well, because name and extension share one field and the
    // name part has to go on rising.
    void (*set_key)(FileEntry&, int i, int rank);
  } methods[] = {
      {"/M=D",
       [](FileEntry& e, int, int rank) { e.description = std::string(1, 'A' + rank) + " file"; }},
      {"/M=E",
       [](FileEntry& e, int i, int rank) {
         e.name = "FILE" + std::string(1, '0' + i) + "   ." + std::string(3, 'A' + rank);
       }},
      {"/M=N",
       [](FileEntry& e, int, int rank) { e.name = std::string(1, 'A' + rank) + "       .ZIP"; }},
      {"/M=S", [](FileEntry& e, int, int rank) { e.size = 10 * (rank + 1); }},
      {"/M=T",
       [](FileEntry& e, int, int rank) { e.downloads = static_cast<int16_t>(10 * (rank + 1)); }},
      {"/M=U", [](FileEntry& e, int, int rank) { e.upload_time = 10 * (rank + 1); }},
      {"/M=W",
       [](FileEntry& e, int, int rank) { e.uploader = std::string(1, 'A' + rank) + " Uploader"; }},
  };
  struct Pattern {
    const char* name;
    std::vector<int> ranks;  // key of each record in load order: 0 = A, 1 = B, 2 = C
    std::vector<int> forward;
    // A reverse sort selects the largest key, so its result is not the forward order read
    // backwards: C, A, B, A gives 1, 3, 4, 2, where the later A again comes before the earlier
    // one. With equal keys both directions agree.
    std::vector<int> reverse;
  } patterns[] = {
      {"keys C, A, B, A", {2, 0, 1, 0}, {4, 2, 3, 1}, {1, 3, 4, 2}},
      {"three equal keys", {1, 1, 1}, {3, 1, 2}, {3, 1, 2}},
  };
  for (const Method& method : methods) {
    for (const Pattern& pattern : patterns) {
      for (bool reverse : {false, true}) {
        std::string name = std::string(method.option) + (reverse ? " /B, " : ", ") + pattern.name;
        std::vector<FileEntry> entries;
        for (size_t k = 0; k < pattern.ranks.size(); ++k) {
          FileEntry e = Entry(static_cast<int>(k) + 1);
          method.set_key(e, static_cast<int>(k) + 1, pattern.ranks[k]);
          entries.push_back(e);
        }
        std::vector<FileRecord> records = Records(entries, kFill);
        BoardFixture board;
        board.WriteBoard(kOneArea, {{"A", records}});
        std::vector<std::string> args = {method.option, "/NOSIZE"};
        if (reverse) args.push_back("/B");

        RunResult run = board.Run(args);

        EXPECT_EQ(run.exit_code, 0) << name;
        EXPECT_EQ(run.console, kStart + "Reading A.DIR... Sorting... Done.\r\n") << name;
        std::string file = board.ReadFile("DATA/A.DIR");
        EXPECT_EQ(file.substr(0, kFileRecordSize), DatabaseHeaderBytes()) << name;
        EXPECT_EQ(OrderInFile(file, records), reverse ? pattern.reverse : pattern.forward) << name;
      }
    }
  }
}

// The numeric orders follow from comparing numbers as right-aligned texts. Where 9 has a blank
// before it, -5 has its minus sign and 10 has its 1; a blank sorts before a minus and a minus
// before the digits, hence 9, -5, 10. The width of the key also cuts: -1000000001 and -1000000009
// have eleven characters and share the first ten, so they tie and fall into the 3, 1, 2 order of
// equal keys.
TEST(Sort, KeysCompareAsTextsByteByByte) {
  struct {
    const char* name;
    const char* option;
    // In the extension case the keys are ZIP, ZI and ZI once the trailing blank is gone, and the
    // last of the equal pair comes first: 3, 2, 1. Had the blank counted, record 2 would lead. The
    // uploaders start with the bytes 0x61, 0x82, 0x5A and 0x42, so Bob, Zed and alice come before
    // the byte above 0x7F, which a signed comparison would put first.
    std::vector<FileEntry> entries;
    std::vector<int> order;
  } cases[] = {
      {"sizes 5, 10, 9 sort as numbers",
       "/M=S",
       EntriesWith(&FileEntry::size, {5, 10, 9}),
       {1, 3, 2}},
      {"size -5 after 9 and before 10",
       "/M=S",
       EntriesWith(&FileEntry::size, {10, -5, 9}),
       {3, 2, 1}},
      {"sizes of eleven characters tie on their first ten",
       "/M=S",
       EntriesWith(&FileEntry::size, {-1000000001, -1000000009, -1000000005}),
       {3, 1, 2}},
      {"count -5 after 9 and before 10",
       "/M=T",
       EntriesWith(&FileEntry::downloads, {10, -5, 9}),
       {3, 2, 1}},
      {"counts of six characters tie on their first five",
       "/M=T",
       EntriesWith(&FileEntry::downloads, {-10001, -10009, -10005}),
       {3, 1, 2}},
      {"upload time -5 after 9 and before 10",
       "/M=U",
       EntriesWith(&FileEntry::upload_time, {10, -5, 9}),
       {3, 2, 1}},
      {"upload times of ten digits are not cut",
       "/M=U",
       EntriesWith(&FileEntry::upload_time, {1000000009, 1000000001, 1000000005}),
       {2, 3, 1}},
      {"extension loses its trailing blank",
       "/M=E",
       EntriesWith(&FileEntry::name, {"A       .ZIP", ".ZI", "B       .ZI "}),
       {3, 2, 1}},
      {"uploader case and bytes above 0x7F count as bytes",
       "/M=W",
       EntriesWith(&FileEntry::uploader, {"alice", "\x82lan", "Zed", "Bob"}),
       {4, 3, 1, 2}},
  };
  for (const auto& c : cases) {
    std::vector<FileRecord> records = Records(c.entries, kFill);
    BoardFixture board;
    board.WriteBoard(kOneArea, {{"A", records}});

    RunResult run = board.Run({c.option, "/NOSIZE"});

    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(run.console, kStart + "Reading A.DIR... Sorting... Done.\r\n") << c.name;
    EXPECT_EQ(OrderInFile(board.ReadFile("DATA/A.DIR"), records), c.order) << c.name;
  }
}

// The character right after the first /M= decides, and one that names no method, a blank included,
// falls back to the sort by name. On the command line small letters work too, but in the KORDELAN
// variable /m=d is not recognised while /M=D is.
TEST(Sort, MethodIsTheOneCapitalLetterRightAfterTheFirstMethodOption) {
  // By name the order is 1, 2, 3; by description 3, 1, 2.
  std::vector<FileEntry> entries = {Entry(1), Entry(2), Entry(3)};
  entries[0].description = "B";
  entries[1].description = "C";
  entries[2].description = "A";
  const std::vector<int> by_name = {1, 2, 3};
  const std::vector<int> by_description = {3, 1, 2};
  struct {
    const char* name;
    std::vector<std::string> args;
    Environment environment;
    // In the last case /B is found at the start of /BAK, so the descriptions B, C, A are sorted
    // downwards to C, B, A, which is 2, 1, 3.
    std::vector<int> order;
  } cases[] = {
      {"letter followed by more text", {"/M=DX", "/NOSIZE"}, {}, by_description},
      {"option at the very end", {"/NOSIZE", "/M="}, {}, by_name},
      {"blank before the letter", {"/NOSIZE", "/M=", "D"}, {}, by_name},
      {"letter that names no method", {"/M=X", "/NOSIZE"}, {}, by_name},
      {"no method option", {"/NOSIZE"}, {}, by_name},
      {"only the first option counts", {"/M=N/M=D", "/NOSIZE"}, {}, by_name},
      {"small letters on the command line", {"/m=d", "/nosize"}, {}, by_description},
      {"small letters in the variable", {}, {{"KORDELAN", "/m=d /NOSIZE"}}, by_name},
      {"capitals in the variable", {}, {{"KORDELAN", "/M=D /NOSIZE"}}, by_description},
      {"reverse option inside another word", {"/M=D/BAK", "/NOSIZE"}, {}, {2, 1, 3}},
  };
  for (const auto& c : cases) {
    std::vector<FileRecord> records = Records(entries, kFill);
    BoardFixture board;
    board.WriteBoard(kOneArea, {{"A", records}});

    RunResult run = board.Run(c.args, c.environment);

    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(run.console, kStart + "Reading A.DIR... Sorting... Done.\r\n") << c.name;
    EXPECT_EQ(OrderInFile(board.ReadFile("DATA/A.DIR"), records), c.order) << c.name;
  }
}

// Sorting one record reports its step but must leave the bytes alone. In the /NOSORT case none of
// the named files exists, so the size update has nothing to store either, and the order 3, 1, 2
// has to survive.
TEST(Sort, SingleRecordAndNoSortLeaveTheFileAsItWas) {
  struct {
    const char* name;
    std::vector<FileEntry> entries;
    std::vector<std::string> args;
    std::string console;
  } cases[] = {
      {"one record is sorted", {Entry(1)}, {"/NOSIZE"}, "Reading A.DIR... Sorting... Done.\r\n"},
      {"records out of order are not sorted",
       {Entry(3), Entry(1), Entry(2)},
       {"/NOSORT"},
       "Reading A.DIR... Updating sizes... Done.\r\n"},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    board.WriteBoard(kOneArea, {{"A", Records(c.entries, kFill)}});
    std::string before = board.ReadFile("DATA/A.DIR");

    RunResult run = board.Run(c.args);

    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(run.console, kStart + c.console) << c.name;
    EXPECT_EQ(board.ReadFile("DATA/A.DIR"), before) << c.name;
  }
}

// Sets every byte that no field's text covers (the bytes after each text's
// NUL and the opaque bytes) to a random value.
void ScrambleUninterpretedBytes(FileRecord& r, std::mt19937& random) {
  struct Field {
    size_t offset, width;
  } texts[] = {{kFileNameOffset, kFileNameWidth},
               {kDescriptionOffset, kDescriptionWidth},
               {kUploadDateOffset, kUploadDateWidth},
               {kUploaderOffset, kUploaderWidth}};
  for (const Field& f : texts) {
    // The scan that starts here has no bound, so each text needs a NUL within its field. The
    // caller keeps to that with at most 58 bytes of description and 45 of uploader.
    size_t nul = f.offset;
    while (r[nul] != 0) ++nul;
    // Starts one past the NUL, since overwriting the NUL itself would lengthen the text and change
    // the sort key.
    for (size_t at = nul + 1; at < f.offset + f.width; ++at)
      r[at] = static_cast<unsigned char>(random());
  }
  r[kOpaqueByteOffset] = static_cast<unsigned char>(random());
  for (size_t at = 0; at < kOpaqueBytesWidth; ++at) {
    r[kOpaqueBytesOffset + at] = static_cast<unsigned char>(random());
  }
}

TEST(Sort, RecordsTravelWholeWithTheirUninterpretedBytes) {
  std::mt19937 random(20240611);
  std::vector<FileRecord> records;
  std::vector<std::string> descriptions;
  std::set<std::string> seen;
  while (records.size() < 40) {
    // Lengths run from 1 to 58, one less than the 59 bytes of the field, and the characters drawn
    // below from 1 to 255. A zero byte inside would end the text early and could turn two distinct
    // strings into the same key.
    std::string description(1 + random() % 58, ' ');
    for (char& c : description) c = static_cast<char>(1 + random() % 255);
    // A description seen before is drawn again: with two equal keys the expected order would
    // depend on the selection rule and not on byte order alone.
    if (!seen.insert(description).second) continue;
    FileEntry e;
    e.name = std::string(1, static_cast<char>('A' + random() % 26)) + "       .TXT";
    e.description = description;
    e.date = "12/31/99";
    e.uploader = std::string(1 + random() % 45, static_cast<char>('a' + random() % 26));
    e.downloads = static_cast<int16_t>(random());
    e.upload_time = static_cast<int32_t>(random());
    e.size = static_cast<int32_t>(random());
    FileRecord r = MakeRecord(e, static_cast<unsigned char>(1 + random() % 255));
    ScrambleUninterpretedBytes(r, random);
    records.push_back(r);
    descriptions.push_back(description);
  }
  // Distinct descriptions: their byte order (unsigned, shorter prefix first)
  // decides the whole order.
  std::vector<int> ascending(records.size());
  for (size_t k = 0; k < ascending.size(); ++k) ascending[k] = static_cast<int>(k) + 1;
  std::sort(ascending.begin(), ascending.end(),
            [&](int a, int b) { return descriptions[a - 1] < descriptions[b - 1]; });
  // Plain reversal is right here because no two keys are equal; ties come out differently, as the
  // test of equal keys shows.
  std::vector<int> descending(ascending.rbegin(), ascending.rend());
  struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<int> order;
  } cases[] = {
      {"forward", {"/M=D"}, ascending},
      {"reverse", {"/M=D", "/B"}, descending},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    board.WriteBoard(kOneArea, {{"A", records}});

    RunResult run = board.Run(c.args);

    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(run.console, kStart + "Reading A.DIR... Sorting... Updating sizes... Done.\r\n")
        << c.name;
    EXPECT_EQ(board.ReadFile("DATA/A.DIR"), DatabaseBytes(Pick(records, c.order))) << c.name;
  }
}

// A text without its end stops the sort when it serves as the key, and is carried along untouched
// when it does not. The exit status is 0 either way, so the console and the file have to tell the
// two apart.
TEST(Sort, TextFieldWithoutNulStopsTheRunOnlyWhenItsKeyIsNeeded) {
  FileEntry no_nul_name = Entry(2);
  no_nul_name.name = "ABCDEFGH.IJKL";  // 13 bytes: the whole field
  FileEntry no_nul_description = Entry(2);
  // The 59 bytes here and the 46 of the uploader below fill their fields to the last byte and
  // leave no room for a NUL. One byte less would be the longest text that still has its end.
  no_nul_description.description = std::string(59, 'x');
  FileEntry no_nul_uploader = Entry(2);
  no_nul_uploader.uploader = std::string(46, 'u');
  struct {
    const char* name;
    const char* option;
    FileEntry entry;
    bool stops;
  } cases[] = {
      {"description sort, description without NUL", "/M=D", no_nul_description, true},
      {"extension sort, name without NUL", "/M=E", no_nul_name, true},
      {"name sort, name without NUL", "/M=N", no_nul_name, true},
      {"uploader sort, uploader without NUL", "/M=W", no_nul_uploader, true},
      {"name sort, description without NUL", "/M=N", no_nul_description, false},
      {"size sort, uploader without NUL", "/M=S", no_nul_uploader, false},
  };
  for (const auto& c : cases) {
    // Load order 2, 1 so that any finished sort changes the file.
    std::vector<FileRecord> records = Records({c.entry, Entry(1)}, kFill);
    BoardFixture board;
    board.WriteBoard(kOneArea, {{"A", records}});
    std::string before = board.ReadFile("DATA/A.DIR");

    RunResult run = board.Run({c.option, "/NOSIZE"});

    EXPECT_EQ(run.exit_code, 0) << c.name;
    if (c.stops) {
      EXPECT_EQ(run.console, kStart + "Reading A.DIR... Sorting... " + Unrecoverable(5)) << c.name;
      EXPECT_EQ(board.ReadFile("DATA/A.DIR"), before) << c.name;
    } else {
      EXPECT_EQ(run.console, kStart + "Reading A.DIR... Sorting... Done.\r\n") << c.name;
      EXPECT_EQ(OrderInFile(board.ReadFile("DATA/A.DIR"), records), (std::vector<int>{2, 1}))
          << c.name;
    }
  }
}

// The key texts of an area share a store of limited size. The descriptions ask for 910 * 58 =
// 52,780 bytes and do not fit, the names for 900 * 12 = 10,800 and do. The stop must come before
// the first write, so the file is compared whole with its earlier state.
TEST(Sort, KeysThatDoNotFitTheTextStoreStopTheRunBeforeAnyWrite) {
  struct {
    const char* name;
    int count;
    const char* option;
    bool long_descriptions;
    bool stops;
  } cases[] = {
      {"910 descriptions of 58 bytes", 910, "/M=D", true, true},
      {"900 names of 12 bytes", 900, "/M=N", false, false},
  };
  for (const auto& c : cases) {
    // Load order is the reverse of the sorted order.
    std::vector<FileRecord> records;
    for (int k = c.count; k >= 1; --k) {
      char digits[12];
      // Four digits with leading zeros make text order equal to number order: 0099 comes before
      // 0100, where 99 would come after 100. They also keep the names at twelve bytes, as in F0900
      // .TXT.
      std::snprintf(digits, sizeof digits, "%04d", k);
      FileEntry e;
      e.name = std::string("F") + digits + "   .TXT";
      e.description = c.long_descriptions ? std::string(54, 'd') + digits : "";
      e.date = "01/01/93";
      e.uploader = "SYSOP";
      e.size = k;
      records.push_back(MakeRecord(e, static_cast<unsigned char>(k)));
    }
    BoardFixture board;
    board.WriteBoard(kOneArea, {{"A", records}});
    std::string before = board.ReadFile("DATA/A.DIR");

    RunResult run = board.Run({c.option, "/NOSIZE"});

    EXPECT_EQ(run.exit_code, 0) << c.name;
    if (c.stops) {
      EXPECT_EQ(run.console, kStart + "Reading A.DIR... Sorting... " + Unrecoverable(14)) << c.name;
      EXPECT_EQ(board.ReadFile("DATA/A.DIR"), before) << c.name;
    } else {
      EXPECT_EQ(run.console, kStart + "Reading A.DIR... Sorting... Done.\r\n") << c.name;
      std::vector<FileRecord> sorted(records.rbegin(), records.rend());
      EXPECT_EQ(board.ReadFile("DATA/A.DIR"), DatabaseBytes(sorted)) << c.name;
    }
  }
}

// Two areas out of name order; the files of some records exist with the
// stored length, so the size update writes them back byte for byte. The last
// record of each area, in load order and in name order, end in different
// bytes, so a write-back cut short anywhere leaves a record that is not whole.
struct SweepBoard {
  // By name the order is ALPHA, BRAVO, CHARLIE, DELTA, that is records 2, 4, 3, 1. BRAVO has no
  // file, so its size 0x22000022 outlives the size update; its highest byte is not zero, unlike
  // that of the small sizes around it.
  std::vector<FileRecord> a = Records(
      {
          {"DELTA   .TXT", "fourth", "04/04/94", "DAN", 4, 400, 44},
          {"ALPHA   .TXT", "first", "01/01/91", "ANN", 1, 100, 11},
          {"CHARLIE .TXT", "third", "03/03/93", "CAT", 3, 300, 33},
          {"BRAVO   .TXT", "second", "02/02/92", "BOB", 2, 200, 0x22000022},
      },
      kFill);
  // The arrangement of A turned round: ZULU, with the large size and no file, is first as loaded
  // and last by name. Here the sorted file ends in the large size, while in A the unsorted one
  // does.
  std::vector<FileRecord> b = Records(
      {
          {"ZULU    .ZIP", "last", "09/09/99", "ZED", 9, 900, 0x5A00005A},
          {"YANKEE  .ZIP", "middle", "08/08/98", "YVE", 8, 800, 6},
          {"XRAY    .ZIP", "first", "07/07/97", "XAN", 7, 700, 7},
      },
      kFill);

  void Write(const BoardFixture& board) const {
    board.WriteBoard({{"First", "A"}, {"Second", "B"}}, {{"A", a}, {"B", b}});
    // Each length equals the stored size, 11 for ALPHA and so on. The expected records can
    // therefore be the input ones even after sizes are written; with another length a refreshed
    // record would look like a damaged one.
    board.WriteFile("ALPHA.TXT", std::string(11, 'a'));
    board.WriteFile("CHARLIE.TXT", std::string(33, 'c'));
    board.WriteFile("DELTA.TXT", std::string(44, 'd'));
    board.WriteFile("YANKEE.ZIP", std::string(6, 'y'));
    board.WriteFile("XRAY.ZIP", std::string(7, 'x'));
  }
};

// Repeats the run on a fresh board with the fault set on the first write, then on the second, and
// so on, until a run ends without reaching its fault. The sweep thus covers the run's writes one
// by one without the test having to know how many there are.
TEST(SortWriteBack, FailingWriteLeavesEveryRecordOnceWithHeaderAndLength) {
  struct {
    const char* name;
    int error;
    bool short_write;
    bool persistent;
    // The last two cases report no error, just fewer bytes than asked for. If that goes on, the
    // run must end as on a full disk, with 61. If it happens once, writing the rest is enough, so
    // the fault fires and the run still has to finish as usual.
    int condition;  // 0: the run completes
  } cases[] = {
      {"I/O error", EIO, false, false, 57},
      {"disk full", ENOSPC, false, false, 61},
      {"write-protected medium", EROFS, false, false, 70},
      {"short writes that end storing nothing", 0, true, true, 61},
      {"one short write that a retry finishes", 0, true, false, 0},
  };
  const std::string finished = kStart +
                               "Reading A.DIR... Sorting... Updating sizes... Done.\r\n"
                               "Reading B.DIR... Sorting... Updating sizes... Done.\r\n";
  SweepBoard sweep;
  for (const auto& c : cases) {
    bool completed = false;
    for (uint64_t n = 1; n <= 100 && !completed; ++n) {
      std::string name = std::string(c.name) + ", write " + std::to_string(n);
      BoardFixture board;
      sweep.Write(board);
      FaultHost host;
      host.Arm(static_cast<unsigned>(HostCall::PWrite), n, c.error, c.short_write, c.persistent);

      RunResult run = board.RunInProcess({}, &host);

      EXPECT_EQ(run.exit_code, 0) << name;
      std::string a = board.ReadFile("DATA/A.DIR");
      std::string b = board.ReadFile("DATA/B.DIR");
      EXPECT_EQ(a.size(), DatabaseBytes(sweep.a).size()) << name;
      EXPECT_EQ(b.size(), DatabaseBytes(sweep.b).size()) << name;
      EXPECT_EQ(a.substr(0, kFileRecordSize), DatabaseHeaderBytes()) << name;
      EXPECT_EQ(b.substr(0, kFileRecordSize), DatabaseHeaderBytes()) << name;
      // The order is left open, because a write-back that was stopped may leave the old order, the
      // new one or a mixture. Together with the length check above, this demands that the records
      // are all there, whole, with none lost or doubled.
      EXPECT_EQ(RecordSet(a), RecordSet(DatabaseBytes(sweep.a))) << name;
      EXPECT_EQ(RecordSet(b), RecordSet(DatabaseBytes(sweep.b))) << name;
      if (!host.fired() || c.condition == 0) {
        EXPECT_EQ(run.console, finished) << name;
        EXPECT_EQ(OrderInFile(a, sweep.a), (std::vector<int>{2, 4, 3, 1})) << name;
        EXPECT_EQ(OrderInFile(b, sweep.b), (std::vector<int>{3, 2, 1})) << name;
      } else {
        // Just the end of the console is fixed, as the areas and steps printed before it depend on
        // which write failed.
        EXPECT_TRUE(run.console.ends_with(Unrecoverable(c.condition)))
            << name << ": " << run.console;
      }
      completed = !host.fired();
      // Guards against an empty sweep: if the run made no positioned write at all, the first round
      // would finish normally and the loop would end with nothing tested.
      ASSERT_TRUE(n > 1 || host.fired()) << name << ": the first write was never made";
    }
    EXPECT_TRUE(completed) << c.name << ": a fault still fired at the 100th write";
  }
}

// Counts the positioned writes to .DIR files, whatever else the run writes
// (its journal among them).
class DatabaseWriteCounter : public Host {
 public:
  int OpenAt(int dir_fd, const char* name, int flags, mode_t mode) override {
    int fd = Host::OpenAt(dir_fd, name, flags, mode);
    std::string text = name;
    // A successful open overwrites what was known of that descriptor, since the system hands out
    // the numbers of closed files again. Otherwise a journal opened on the number of an earlier
    // .DIR file would be counted. The length test keeps substr from starting before the text.
    if (fd >= 0)
      databases_[fd] = text.size() > 4 && UpperText(text.substr(text.size() - 4)) == ".DIR";
    return fd;
  }
  ssize_t PWrite(int fd, const void* buffer, size_t count, off_t offset) override {
    // Counts the attempt, before its result is known. The map gives a descriptor it has not seen a
    // new entry of false, so that write is not counted.
    if (databases_[fd]) ++writes;
    return Host::PWrite(fd, buffer, count, offset);
  }
  uint64_t writes = 0;

 private:
  std::map<int, bool> databases_;
};

// A file that is found causes one write even when its length equals the stored size, and a missing
// one causes none. `writes` thus tells apart two outcomes that leave the same bytes, as for SAME
// and GONE.
TEST(SizeUpdate, LooksUpEachNameInTheWorkingDirectoryWithoutRegardToCase) {
  struct HostFile {
    std::string name;
    size_t length;
  };
  struct {
    const char* name;
    // The lookup name is made of the first 8 and the last 4 bytes of the stored one, with the
    // blanks dropped. README is shorter than 12, so the parts overlap: README and ADME join to
    // READMEADME, the file of 9 bytes. The name with an empty extension becomes "A.", which finds
    // the file a.
    std::string stored_name;
    int32_t stored_size;
    // Among several spellings the all-capital one wins, otherwise the first by byte value:
    // ReadMe.txt comes before Readme.txt, as M is 0x4D and m is 0x6D, and both come before
    // readme.TXT. Names holding a slash, a backslash or a drive are not followed, even where a
    // file lies at the place they point to.
    std::vector<HostFile> files;
    int32_t size;
    uint64_t writes;
  } cases[] = {
      {"blanks dropped, small letters on the host",
       "EXAMPLE .ZIP",
       100,
       {{"example.zip", 512}},
       512,
       1},
      {"missing file", "GONE    .ARC", 100, {}, 100, 0},
      {"file of 0 bytes", "EMPTY   .TXT", 77, {{"EMPTY.TXT", 0}}, 0, 1},
      {"unchanged length is still written", "SAME    .TXT", 5, {{"SAME.TXT", 5}}, 5, 1},
      {"short name takes its first 8 and last 4",
       "README",
       1,
       {{"README", 3}, {"READMEADME", 9}},
       9,
       1},
      {"empty extension", "A       .   ", 1, {{"a", 6}}, 6, 1},
      {"empty name", "", 1, {{"EMPTY.TXT", 8}}, 1, 0},
      {"capital spelling wins among case twins",
       "README  .TXT",
       1,
       {{"readme.txt", 22}, {"README.TXT", 11}, {"Readme.txt", 33}},
       11,
       1},
      {"then the first spelling in byte order",
       "README  .TXT",
       1,
       {{"readme.TXT", 8}, {"Readme.txt", 4}, {"ReadMe.txt", 6}},
       6,
       1},
      {"name holding a backslash", "SUB\\FILE.TXT", 1, {{"SUB/FILE.TXT", 7}}, 1, 0},
      {"name holding a slash", "SUB/FILE.TXT", 1, {{"SUB/FILE.TXT", 7}}, 1, 0},
      {"name starting with a drive", "C:FILE  .TXT", 1, {{"FILE.TXT", 7}}, 1, 0},
      {"name starting with a drive and its root", "C:\\ETC\\GROUP", 1, {}, 1, 0},
  };
  for (const auto& c : cases) {
    FileEntry e = {c.stored_name, "description", "01/01/93", "SYSOP", 3, 4, c.stored_size};
    FileRecord expected = MakeRecord(e, 0xE7);
    SetFileSize(expected, c.size);
    BoardFixture board;
    board.WriteBoard(kOneArea, {{"A", {MakeRecord(e, 0xE7)}}});
    for (const HostFile& f : c.files) board.WriteFile(f.name, std::string(f.length, 'z'));

    // Counts the record writes to the .DIR files.
    DatabaseWriteCounter host;
    RunResult run = board.RunInProcess({"/NOSORT"}, &host);

    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(run.console, kStart + "Reading A.DIR... Updating sizes... Done.\r\n") << c.name;
    EXPECT_EQ(board.ReadFile("DATA/A.DIR"), DatabaseBytes({expected})) << c.name;
    EXPECT_EQ(host.writes, c.writes) << c.name;
  }
}

TEST(SizeUpdate, FreshSizesLandOnTheRecordsWhereTheFileHoldsThem) {
  // Two records name ALPHA.TXT; BRAVO.TXT is missing.
  std::vector<FileEntry> entries = {
      {"CHARLIE .TXT", "third", "03/03/93", "CAT", 3, 300, 1},
      {"ALPHA   .TXT", "first", "01/01/91", "ANN", 1, 100, 2},
      {"BRAVO   .TXT", "second", "02/02/92", "BOB", 2, 200, 3},
      {"ALPHA   .TXT", "again", "04/04/94", "DAN", 4, 400, 4},
  };
  // Both ALPHA records get 10, though stored with 2 and 4, and BRAVO keeps its 3 for want of a
  // file. A size has to follow its record through the sort and not stay at the old position. The
  // names form the pattern C, A, B, A, so sorting gives 4, 2, 3, 1.
  std::vector<FileEntry> fresh = entries;
  fresh[0].size = 30;
  fresh[1].size = 10;
  fresh[3].size = 10;
  std::vector<FileRecord> before = Records(entries, kFill);
  std::vector<FileRecord> after = Records(fresh, kFill);
  struct {
    const char* name;
    std::vector<std::string> args;
    std::string console;
    std::vector<int> order;
  } cases[] = {
      {"sorted by name",
       {},
       "Reading A.DIR... Sorting... Updating sizes... Done.\r\n",
       {4, 2, 3, 1}},
      {"not sorted", {"/NOSORT"}, "Reading A.DIR... Updating sizes... Done.\r\n", {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    board.WriteBoard(kOneArea, {{"A", before}});
    board.WriteFile("CHARLIE.TXT", std::string(30, 'c'));
    board.WriteFile("ALPHA.TXT", std::string(10, 'a'));

    RunResult run = board.Run(c.args);

    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(run.console, kStart + c.console) << c.name;
    EXPECT_EQ(board.ReadFile("DATA/A.DIR"), DatabaseBytes(Pick(after, c.order))) << c.name;
  }
}

// The bad record comes first, so the run ends before a size has been stored, and the file must be
// as it was although LATER.TXT exists with 50 bytes.
TEST(SizeUpdate, UnusableLookupNameStopsTheRunAndLeavesTheFile) {
  struct {
    const char* name;
    std::string stored_name;
    int condition;
  } cases[] = {
      {"name of a directory", "FOLDER  .ZIP", 75},
      {"name holding a forbidden byte", "A+B     .ZIP", 64},
      {"name without NUL", "ABCDEFGH.IJKL", 5},
  };
  for (const auto& c : cases) {
    // The record after the failing one has a file, but is never reached.
    std::vector<FileRecord> records = Records(
        {
            {c.stored_name, "bad", "01/01/93", "SYSOP", 1, 1, 1},
            {"LATER   .TXT", "later", "01/01/93", "SYSOP", 2, 2, 2},
        },
        kFill);
    BoardFixture board;
    board.WriteBoard(kOneArea, {{"A", records}});
    board.MakeDirectory("FOLDER.ZIP");
    board.WriteFile("LATER.TXT", std::string(50, 'l'));
    std::string before = board.ReadFile("DATA/A.DIR");

    RunResult run = board.Run({"/NOSORT"});

    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(run.console,
              kStart + "Reading A.DIR... Updating sizes... " + Unrecoverable(c.condition))
        << c.name;
    EXPECT_EQ(board.ReadFile("DATA/A.DIR"), before) << c.name;
  }
}

// Here the failing record has others before it, whose sizes must reach the file before the run
// ends. Sorted, ALPHA comes before BRAVO and gets 10, while CHARLIE keeps its 3. In stored order
// CHARLIE and ALPHA both come first and get 30 and 10.
TEST(SizeUpdate, ALookupThatEndsTheRunComesAfterTheRecordsBeforeItAreWritten) {
  FileEntry found = {"ALPHA   .TXT", "found", "01/01/93", "SYSOP", 1, 1, 1};
  FileEntry folder = {"BRAVO   .ZIP", "a directory", "01/01/93", "SYSOP", 2, 2, 2};
  FileEntry later = {"CHARLIE .TXT", "after the directory", "01/01/93", "SYSOP", 3, 3, 3};
  FileEntry found_sized = found;
  found_sized.size = 10;
  FileEntry later_sized = later;
  later_sized.size = 30;
  struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string console;
    std::vector<FileEntry> after;
  } cases[] = {
      {"after the sort",
       {},
       "Reading A.DIR... Sorting... Updating sizes... ",
       {found_sized, folder, later}},
      {"without a sort, in the stored order",
       {"/NOSORT"},
       "Reading A.DIR... Updating sizes... ",
       {later_sized, found_sized, folder}},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    board.WriteBoard(kOneArea, {{"A", {MakeRecord(later), MakeRecord(found), MakeRecord(folder)}}});
    board.WriteFile("ALPHA.TXT", std::string(10, 'a'));
    board.MakeDirectory("BRAVO.ZIP");
    board.WriteFile("CHARLIE.TXT", std::string(30, 'c'));
    RunResult run = board.Run(c.arguments);
    EXPECT_EQ(run.console, kStart + c.console + Unrecoverable(75)) << c.name;
    std::vector<FileRecord> after;
    for (const FileEntry& e : c.after) after.push_back(MakeRecord(e));
    EXPECT_EQ(board.ReadFile("DATA/A.DIR"), DatabaseBytes(after)) << c.name;
  }
}

// A host on which another process adds a file to the working directory
// when the run first writes a journal entry, in the middle of area A.
class AddsAFileDuringTheFirstArea : public Host {
 public:
  explicit AddsAFileDuringTheFirstArea(std::string path) : path_(std::move(path)) {}
  ssize_t PWrite(int fd, const void* buffer, size_t count, off_t offset) override {
    if (!added_) {
      added_ = true;
      // The unnamed stream is closed at the end of the statement, so the file is complete with its
      // 4 bytes before the run's own write goes on.
      std::ofstream(path_) << "late";
    }
    return Host::PWrite(fd, buffer, count, offset);
  }

 private:
  std::string path_;
  bool added_ = false;
};

TEST(SizeUpdate, AFileAddedDuringAnAreaIsSeenFromTheNextAreaOn) {
  BoardFixture board;
  // HERE.ZIP gives area A a size to store; without a write during A the host would not add the
  // file in time. LATE is stored with size 1 in both areas, so 1 in A and 4 in B tell which of
  // them saw it.
  board.WriteBoard({{"First", "A"}, {"Second", "B"}},
                   {{"A", {Record("HERE    .ZIP"), Record("LATE    .ZIP", "", "", 0, 1)}},
                    {"B", {Record("LATE    .ZIP", "", "", 0, 1)}}});
  board.WriteFile("here.zip", "here");
  // Long unchanged, so that its listing answers without asking the host.
  struct timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
  // Must come after the last file made in the root, since making one there sets the directory's
  // time to now.
  ASSERT_EQ(::utimensat(AT_FDCWD, board.root().c_str(), long_ago, 0), 0);
  AddsAFileDuringTheFirstArea host(board.Path("late.zip"));
  RunResult run = board.RunInProcess({"/NOSORT"}, &host);
  EXPECT_EQ(run.console, kStart +
                             "Reading A.DIR... Updating sizes... Done.\r\n"
                             "Reading B.DIR... Updating sizes... Done.\r\n");
  // A's lookups were over before the file came; B's see it.
  EXPECT_TRUE(
      board.ReadFile("DATA/A.DIR") ==
      DatabaseBytes({Record("HERE    .ZIP", "", "", 0, 4), Record("LATE    .ZIP", "", "", 0, 1)}));
  EXPECT_TRUE(board.ReadFile("DATA/B.DIR") ==
              DatabaseBytes({Record("LATE    .ZIP", "", "", 0, 4)}));
}

// A host that counts the lookups asked of it by a file's name and the reads
// of the directory `watched`, and lets time pass once the first file found
// through its listing is opened.
class SlowAfterTheFirstListing : public Host {
 public:
  explicit SlowAfterTheFirstListing(const std::string& watched) {
    ::stat(watched.c_str(), &watched_);
  }
  int FStatAt(int dir_fd, const char* name, struct stat* info, int flags) override {
    // The test's files are spelled in small letters, so .ZIP in capitals marks the stored name
    // being asked of the host directly, and not a name taken from a listing.
    if (std::string(name).find(".ZIP") != std::string::npos) ++names_asked_;
    return Host::FStatAt(dir_fd, name, info, flags);
  }
  int ReadDirectory(int dir_fd, std::vector<std::string>* names,
                    std::vector<bool>* regular) override {
    struct stat read;
    if (::fstat(dir_fd, &read) == 0 && read.st_dev == watched_.st_dev &&
        read.st_ino == watched_.st_ino) {
      ++listings_read_;
    }
    return Host::ReadDirectory(dir_fd, names, regular);
  }
  int OpenAt(int dir_fd, const char* name, int flags, mode_t mode) override {
    // The pause comes once, and after a listing has been read, so that the directory ages between
    // that listing and the lookups still to come.
    if (listings_read_ > 0 && !paused_) {
      paused_ = true;
      ::usleep(kPause);
    }
    return Host::OpenAt(dir_fd, name, flags, mode);
  }
  int names_asked() const { return names_asked_; }
  int listings_read() const { return listings_read_; }

 private:
  static constexpr useconds_t kPause = 2100000;  // long enough for a directory to settle
  struct stat watched_ {};
  int names_asked_ = 0;
  int listings_read_ = 0;
  bool paused_ = false;
};

TEST(SizeUpdate, AListingReadTooSoonAfterAChangeIsReadAgainOnceItSettles) {
  BoardFixture board;
  board.WriteBoard(kOneArea,
                   {{"A",
                     {Record("ONE     .ZIP", "", "", 0, 1), Record("TWO     .ZIP", "", "", 0, 1),
                      Record("THREE   .ZIP", "", "", 0, 1)}}});
  for (const char* name : {"one.zip", "two.zip", "three.zip"}) board.WriteFile(name, "four");
  // Changed a second ago: a listing read now cannot be trusted yet.
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  // One second old, the directory is too fresh at the first listing; the pause of 2.1 seconds
  // makes it old enough for the second.
  struct timespec just_now[2] = {{now.tv_sec - 1, 0}, {now.tv_sec - 1, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, board.root().c_str(), just_now, 0), 0);
  SlowAfterTheFirstListing host(board.root());
  RunResult run = board.RunInProcess({"--threads=1", "/NOSORT"}, &host);
  EXPECT_EQ(run.console, kStart + "Reading A.DIR... Updating sizes... Done.\r\n" +
                             ClosingSummary(1, 0, 3, 0, 3));
  EXPECT_TRUE(
      board.ReadFile("DATA/A.DIR") ==
      DatabaseBytes({Record("ONE     .ZIP", "", "", 0, 4), Record("TWO     .ZIP", "", "", 0, 4),
                     Record("THREE   .ZIP", "", "", 0, 4)}));
  // The first lookup asked the host and read the listing; once the
  // directory had settled, the listing was read again and answered alone.
  EXPECT_EQ(host.names_asked(), 1);
  EXPECT_EQ(host.listings_read(), 2);
}

TEST(SizeUpdate, LengthBeyondTheFieldStoresTheLargestSize) {
  struct {
    const char* name;
    // Cut to 32 bits, the last length would become 5, so this case shows that the stored size is
    // held at 2,147,483,647 and does not wrap round.
    int64_t length;
    int32_t size;
  } cases[] = {
      {"largest that fits", 2147483647LL, 2147483647},
      {"one more", 2147483648LL, 2147483647},
      {"beyond 4 GiB", 4294967296LL + 5, 2147483647},
  };
  for (const auto& c : cases) {
    FileEntry e = {"BIG     .DAT", "big", "01/01/93", "SYSOP", 1, 1, 100};
    FileRecord expected = MakeRecord(e, 0x3C);
    SetFileSize(expected, c.size);
    BoardFixture board;
    board.WriteBoard(kOneArea, {{"A", {MakeRecord(e, 0x3C)}}});
    board.WriteFile("BIG.DAT", "");
    ASSERT_EQ(::truncate(board.Path("BIG.DAT").c_str(), static_cast<off_t>(c.length)), 0) << c.name;

    RunResult run = board.Run({"/NOSORT"});

    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(run.console, kStart + "Reading A.DIR... Updating sizes... Done.\r\n") << c.name;
    EXPECT_EQ(board.ReadFile("DATA/A.DIR"), DatabaseBytes({expected})) << c.name;
  }
}

}  // namespace
}  // namespace kordelan::testing

namespace kordelan::testing {
namespace {

TEST(AreaPaths, EachAreasFilesAreLookedUpInItsOwnDirectory) {
  // Every area holds one record, FILE    .TXT of stored size 1; each
  // directory holds file.txt of a length of its own, and the working
  // directory one of 99 bytes, so each size tells where it was found.
  struct {
    const char* name;
    std::string dir_name;
    std::string path;      // bytes 50 to 130 of the area record
    std::string host_dir;  // where file.txt lies ("" none; "-" a plain file there)
    // A 1, the stored size, stands for a lookup that found nothing. An area whose directory cannot
    // be used must end with 1 and not with 99, because the run may not fall back on the working
    // directory.
    int32_t size;          // FILE.TXT's size afterwards
    std::string note;      // said before "Done."
  } cases[] = {
      {"DOS path with a drive", "DRIVE", "C:\\DLOADS\\DRIVE\\", "dloads/drive", 11, ""},
      {"DOS absolute path", "DOSABS", "\\DLOADS\\DOSABS\\", "dloads/dosabs", 12, ""},
      {"DOS relative path without its separator", "DOSREL", "DLOADS\\DOSREL", "dloads/dosrel", 13,
       ""},
      {"host absolute path", "HOSTABS", "$ROOT/dloads/hostabs/", "dloads/hostabs", 14, ""},
      {"host relative path without its separator", "HOSTREL", "dloads/hostrel", "dloads/hostrel",
       15, ""},
      {"a host path in another case", "CASE", "DLOADS/MixedCase/", "dloads/mixedcase", 16, ""},
      {"a host path holding a colon", "COLON", "dloads/C:/inbound/", "dloads/C:/inbound", 17, ""},
      {"empty: the working directory", "EMPTY", "", "", 99, ""},
      {"a directory that does not exist", "MISSING", "dloads/missing/", "", 1,
       "Sizes kept: no directory 'dloads/missing/'. "},
      {"a plain file", "PLAIN", "dloads/plain", "-", 1,
       "Sizes kept: no directory 'dloads/plain'. "},
      {"a path without its NUL", "NOEND", std::string(kAreaPathWidth, 'x'), "", 1,
       "Sizes kept: the area's path has no end. "},
  };
  for (const auto& c : cases) {
    BoardFixture board;
    FileEntry entry = {"FILE    .TXT", "a file", "01/01/93", "SYSOP", 0, 0, 1};
    Area area{"Area", c.dir_name, Rooted(c.path, board)};
    board.WriteBoard({area}, {{c.dir_name, {MakeRecord(entry)}}});
    board.WriteFile("file.txt", std::string(99, 'w'));
    if (c.host_dir == "-") {
      board.WriteFile("dloads/plain", "not a directory");
    } else if (!c.host_dir.empty()) {
      board.WriteFile(c.host_dir + "/file.txt", std::string(static_cast<size_t>(c.size), 'f'));
    }
    RunResult run = board.Run({"--area-paths", "/NOSORT"}, {{"KORDELAN_DRIVE_C", board.root()}});
    EXPECT_EQ(WithSummaryTimeZero(run.console),
              kStart + "Reading " + c.dir_name + ".DIR... Updating sizes... " + c.note +
                  "Done.\r\n" + ClosingSummary(1, 0, 1, 0, c.size != 1 ? 1 : 0))
        << c.name;
    entry.size = c.size;
    EXPECT_EQ(board.ReadFile("DATA/" + c.dir_name + ".DIR"), DatabaseBytes({MakeRecord(entry)}))
        << c.name;
  }
}

TEST(AreaPaths, ADirectoryTwoAreasShareIsReadOnceAndOneOfItsOwnIsLetGo) {
  // A and C name dl/shared; B alone names dl/own. Listed in that order,
  // A, B, C and B again: the shared listing is kept for C, B's own is let
  // go at the end of B and read again for the second B.
  BoardFixture board;
  board.WriteBoard(
      {{"First", "A", "dl/shared/"}, {"Own", "B", "dl/own/"}, {"Third", "C", "dl/shared/"}},
      {{"A", {Record("ONE     .ZIP")}},
       {"B", {Record("TWO     .ZIP")}},
       {"C", {Record("ONE     .ZIP")}}});
  board.WriteFile("dl/shared/one.zip", "one");
  board.WriteFile("dl/own/two.zip", "two");
  board.WriteFile("AREAS.LST", "A\r\nB\r\nC\r\nB\r\n");
  FaultHost host;
  // Calls are numbered from 1, so number 0 sets no fault and the host just counts the directory
  // reads.
  host.Arm(static_cast<unsigned>(HostCall::ReadDirectory), 0, 0);
  RunResult run = board.RunInProcess({"--area-paths", "/NOSORT", "/F=@AREAS.LST"}, &host);
  const std::string done = "Updating sizes... Done.\r\n";
  // B is visited twice, which makes four areas and four records, but three changed sizes: the
  // second visit finds TWO.ZIP already stored with 3.
  EXPECT_EQ(run.console, kStart + "Reading A.DIR... " + done + "Reading B.DIR... " + done +
                             "Reading C.DIR... " + done + "Reading B.DIR... " + done +
                             ClosingSummary(4, 0, 4, 0, 3));
  // dl/shared once, dl/own twice; the list file and the journal are found
  // by their names.
  EXPECT_EQ(host.counted_calls(), 3u);
  EXPECT_TRUE(board.ReadFile("DATA/C.DIR") ==
              DatabaseBytes({Record("ONE     .ZIP", "", "", 0, 3)}));
}

// A file of the wanted name lies in both places, with 99 and 5 bytes, so the size 99 shows that
// the stored path was passed over and the working directory used. Unlike the runs with
// --area-paths, this one is expected to print no closing summary.
TEST(AreaPaths, WithoutTheOptionThePathsHaveNoEffect) {
  BoardFixture board;
  FileEntry entry = {"FILE    .TXT", "a file", "01/01/93", "SYSOP", 0, 0, 1};
  board.WriteBoard({{"Area", "A", "dloads/a/"}}, {{"A", {MakeRecord(entry)}}});
  board.WriteFile("file.txt", std::string(99, 'w'));
  board.WriteFile("dloads/a/file.txt", std::string(5, 'f'));
  RunResult run = board.Run({"/NOSORT"});
  EXPECT_EQ(run.console, kStart + "Reading A.DIR... Updating sizes... Done.\r\n");
  entry.size = 99;
  EXPECT_EQ(board.ReadFile("DATA/A.DIR"), DatabaseBytes({MakeRecord(entry)}));
}

}  // namespace
}  // namespace kordelan::testing
