/*
 * Checks that journal entries survive the trip to bytes and back, that a cut or altered entry ends
 * the reading where it starts, and that a region passes only when each of its blocks is wholly old
 * or wholly new. Sample entries are encoded, strung together as the journal holds them and given
 * to DecodeJournal, all in memory.
 */
#include "boarddata/journal_entry.h"

#include <gtest/gtest.h>

#include <string>

#include "boarddata/journal_format.h"

namespace kordelan {
namespace {

// The region follows one header record, so the target's length is 144 bytes plus the region. With
// a length of 0 both fills go unused.
JournalEntry SampleEntry(size_t region_length, char old_fill, char new_fill) {
  JournalEntry entry;
  entry.target_name = "C:\\DATA\\GENERAL.DIR";
  entry.target = {0x0102030405060708ull, 0x1112131415161718ull};
  entry.target_length = kFileRecordSize + region_length;
  entry.region_offset = kFileRecordSize;
  for (size_t i = 0; i < kFileRecordSize; ++i)
    entry.header_record[i] = static_cast<unsigned char>(i);
  entry.old_bytes.assign(region_length, old_fill);
  entry.new_bytes.assign(region_length, new_fill);
  return entry;
}

void ExpectSameEntry(const JournalEntry& a, const JournalEntry& b) {
  EXPECT_EQ(a.target_name, b.target_name);
  EXPECT_EQ(a.target, b.target);
  EXPECT_EQ(a.target_length, b.target_length);
  EXPECT_EQ(a.region_offset, b.region_offset);
  EXPECT_EQ(a.header_record, b.header_record);
  EXPECT_EQ(a.old_bytes, b.old_bytes);
  EXPECT_EQ(a.new_bytes, b.new_bytes);
}

TEST(JournalEntry, ReadsBackWhatWasWritten) {
  JournalEntry first = SampleEntry(2 * kFileRecordSize, 'o', 'n');
  // An entry without region bytes is still whole: 200 fixed bytes, 19 of name and 8 of checksum
  // make 227.
  JournalEntry second = SampleEntry(0, 'x', 'y');
  std::string bytes = EncodeJournalEntry(first) + EncodeJournalEntry(second);
  JournalContent content = DecodeJournal(bytes);
  ASSERT_EQ(content.entries.size(), 2u);
  EXPECT_FALSE(content.torn);
  ExpectSameEntry(content.entries[0], first);
  ExpectSameEntry(content.entries[1], second);
  EXPECT_EQ(content.ends[0], EncodeJournalEntry(first).size());
  EXPECT_EQ(content.ends[1], bytes.size());
  EXPECT_TRUE(DecodeJournal("").entries.empty());
  EXPECT_FALSE(DecodeJournal("").torn);
}

TEST(JournalEntry, AnEntryCutShortOrDamagedAnywhereDoesNotCount) {
  const std::string whole = EncodeJournalEntry(SampleEntry(3 * kFileRecordSize, 'o', 'n'));
  const std::string kept = EncodeJournalEntry(SampleEntry(kFileRecordSize, 'a', 'b'));
  // Starts at 1 because a cut at 0 leaves `kept` alone, which is not torn; the full length would
  // read as a second entry.
  for (size_t length = 1; length < whole.size(); ++length) {
    JournalContent content = DecodeJournal(kept + whole.substr(0, length));
    EXPECT_EQ(content.entries.size(), 1u) << "cut at " << length;
    EXPECT_TRUE(content.torn) << "cut at " << length;
  }
  for (size_t at = 0; at < whole.size(); ++at) {
    std::string damaged = whole;
    // Flipping a bit changes the byte whatever it held. In a length field it can ask for more than
    // is left, which DecodeEntry refuses before it computes a checksum.
    damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
    JournalContent content = DecodeJournal(kept + damaged);
    EXPECT_EQ(content.entries.size(), 1u) << "byte " << at;
    EXPECT_TRUE(content.torn) << "byte " << at;
  }
}

TEST(JournalEntry, ARegionMayTakeTheNewBytesOnlyWhenEachBlockIsOldOrNew) {
  // A region starting at byte 144 of its file: its first block is the 368
  // bytes up to the file's byte 512.
  const size_t length = 1200;
  const std::string old_bytes(length, 'o');
  const std::string new_bytes(length, 'n');
  const size_t first_block = kJournalBlockSize - kFileRecordSize;
  // `new_from` counts from the region's start. The blocks are 368, 512 and 320 bytes long, so
  // mixed(369) leaves one old byte at the head of the second, which then matches neither side.
  auto mixed = [&](size_t new_from) {
    return old_bytes.substr(0, new_from) + new_bytes.substr(new_from);
  };
  struct {
    const char* name;
    std::string current;
    bool holds;
  } cases[] = {
      {"all old", old_bytes, true},
      {"all new", new_bytes, true},
      {"new from the file's second block on", mixed(first_block), true},
      {"new from the file's third block on", mixed(first_block + kJournalBlockSize), true},
      {"old and new within one block", mixed(first_block + 1), false},
      {"old and new within the first block", mixed(100), false},
      {"a byte the board changed since", std::string(old_bytes).replace(700, 1, "x"), false},
      {"a region of another length", old_bytes + "o", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HoldsOnlyOldOrNew(c.current, old_bytes, new_bytes, kFileRecordSize), c.holds)
        << c.name;
  }
}

}  // namespace
}  // namespace kordelan
