/*
 * Exercises the journal's entry coding and its judgement of half-written files on strings in
 * memory, with no host file touched. Two builders make a SameLength and a NewLength entry; these
 * are encoded, joined as a journal would hold them, decoded and compared field by field. The same
 * encodings are then cut short or altered to show that decoding stops at the first entry that
 * isn't whole. The remaining tests skip the encoding and hand possible file contents straight to
 * the block comparisons and to MayFinishEntry.
 */
#include "boarddata/journal_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "boarddata/journal_format.h"

namespace kordelan {
namespace {

// Builds a SameLength entry whose region starts right after the header record and runs to the
// file's end. Both fills get one length, because the encoder stores a single region length, taken
// from the new bytes, and the decoder uses it for both. new_length and lead keep their defaults,
// as they do in a decoded entry of this kind.
JournalEntry SampleEntry(size_t region_length, char old_fill, char new_fill) {
  JournalEntry entry;
  entry.target_name = "C:\\DATA\\GENERAL.DIR";
  entry.target = {0x0102030405060708ull, 0x1112131415161718ull};
  entry.target_length = kFileRecordSize + region_length;
  entry.region_offset = kFileRecordSize;
  // Every byte of the record differs from its neighbours, so a copy taken from a shifted offset
  // would not compare equal.
  for (size_t i = 0; i < kFileRecordSize; ++i)
    entry.header_record[i] = static_cast<unsigned char>(i);
  entry.old_bytes.assign(region_length, old_fill);
  entry.new_bytes.assign(region_length, new_fill);
  return entry;
}

// An entry that changes its file's length: the file's tail from
// `offset` on goes from `old_tail` to `new_tail`.
JournalEntry TailEntry(uint64_t offset, const std::string& old_tail, const std::string& new_tail) {
  // The encoder ignores target_length and new_length for this kind and writes the offset plus each
  // tail's size. Both fields must be set to those same sums here, or the decoded entry would
  // differ from the one built.
  JournalEntry entry;
  entry.kind = JournalEntryKind::NewLength;
  entry.target_name = "C:\\DATA\\GENERAL.EXT";
  entry.target = {0x0102030405060708ull, 0x1112131415161718ull};
  entry.region_offset = offset;
  entry.target_length = offset + old_tail.size();
  entry.new_length = offset + new_tail.size();
  // The decoder refuses a lead longer than the limit or longer than the offset, so the smaller of
  // the two is the longest lead that reads back. At offset 0 the lead is empty.
  entry.lead.assign(std::min<uint64_t>(offset, kJournalLeadLimit), 'l');
  entry.old_bytes = old_tail;
  entry.new_bytes = new_tail;
  return entry;
}

void ExpectSameEntry(const JournalEntry& a, const JournalEntry& b) {
  EXPECT_EQ(a.kind, b.kind);
  EXPECT_EQ(a.new_length, b.new_length);
  EXPECT_EQ(a.lead, b.lead);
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
  // An empty region is still a whole entry: fixed part, name and checksum.
  JournalEntry second = SampleEntry(0, 'x', 'y');
  std::string bytes = EncodeJournalEntry(first) + EncodeJournalEntry(second);
  JournalContent content = DecodeJournal(bytes);
  // Stops the test here on a wrong count, since the lines below index into the entries.
  ASSERT_EQ(content.entries.size(), 2u);
  EXPECT_FALSE(content.torn);
  ExpectSameEntry(content.entries[0], first);
  ExpectSameEntry(content.entries[1], second);
  EXPECT_EQ(content.ends[0], EncodeJournalEntry(first).size());
  EXPECT_EQ(content.ends[1], bytes.size());
  // With no bytes the decoding loop never runs, so an empty journal has no entries and does not
  // count as torn.
  EXPECT_TRUE(DecodeJournal("").entries.empty());
  EXPECT_FALSE(DecodeJournal("").torn);
}

TEST(JournalEntry, EntriesThatChangeALengthReadBackBesideTheOthers) {
  JournalEntry grows = TailEntry(200, std::string(300, 'o'), std::string(900, 'n'));
  // Offset 0 with an empty old tail stands for a file that was empty before the write.
  JournalEntry made = TailEntry(0, "", std::string(700, 'n'));
  JournalEntry cut = TailEntry(1000, std::string(50, 'o'), "");
  JournalEntry same = SampleEntry(kFileRecordSize, 'x', 'y');
  const std::string bytes = EncodeJournalEntry(grows) + EncodeJournalEntry(same) +
                            EncodeJournalEntry(made) + EncodeJournalEntry(cut);
  EXPECT_EQ(bytes.substr(0, kJournalMagicWidth), kJournalTailMagic);
  JournalContent content = DecodeJournal(bytes);
  ASSERT_EQ(content.entries.size(), 4u);
  EXPECT_FALSE(content.torn);
  ExpectSameEntry(content.entries[0], grows);
  ExpectSameEntry(content.entries[1], same);
  ExpectSameEntry(content.entries[2], made);
  ExpectSameEntry(content.entries[3], cut);
  // The lengths are the file's: the offset plus each tail.
  EXPECT_EQ(content.entries[0].target_length, 500u);
  EXPECT_EQ(content.entries[0].new_length, 1100u);
  EXPECT_EQ(content.entries[3].new_length, 1000u);
}

TEST(JournalEntry, AnEntryCutShortOrDamagedAnywhereDoesNotCount) {
  for (const std::string& whole :
       {EncodeJournalEntry(SampleEntry(3 * kFileRecordSize, 'o', 'n')),
        EncodeJournalEntry(TailEntry(300, std::string(200, 'o'), std::string(500, 'n')))}) {
    // A whole entry in front shows that damage costs the entry it hits and not the one before it:
    // the count must stay 1.
    const std::string kept = EncodeJournalEntry(SampleEntry(kFileRecordSize, 'a', 'b'));
    // Starts at 1 because with no bytes after the kept entry the journal would simply end there,
    // and torn would be false.
    for (size_t length = 1; length < whole.size(); ++length) {
      JournalContent content = DecodeJournal(kept + whole.substr(0, length));
      EXPECT_EQ(content.entries.size(), 1u) << "cut at " << length;
      EXPECT_TRUE(content.torn) << "cut at " << length;
    }
    for (size_t at = 0; at < whole.size(); ++at) {
      std::string damaged = whole;
      // Flipping one bit always changes the byte. In the magic the entry is no longer recognised;
      // in a length field the parts may not fit what is left; elsewhere the checksum disagrees.
      damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
      JournalContent content = DecodeJournal(kept + damaged);
      EXPECT_EQ(content.entries.size(), 1u) << "byte " << at;
      EXPECT_TRUE(content.torn) << "byte " << at;
    }
  }
}

TEST(JournalEntry, ARegionMayTakeTheNewBytesOnlyWhenEachBlockIsOldOrNew) {
  // A region starting at byte 144 of its file: its first block is the 368
  // bytes up to the file's byte 512.
  const size_t length = 1200;
  const std::string old_bytes(length, 'o');
  const std::string new_bytes(length, 'n');
  const size_t first_block = kJournalBlockSize - kFileRecordSize;
  // Old bytes up to new_from, new ones after it. With block edges at 368 and 880 in the region,
  // mixed(368) changes over on an edge and holds, while mixed(369) leaves one old byte at the head
  // of the second block and fails.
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

TEST(JournalEntry, ATailMayTakeTheNewBytesOnlyInAStateItsWriteCouldHaveLeft) {
  // Tails from byte 300 of their file: its first block is the 212 bytes up
  // to the file's byte 512. The old file is 1000 bytes long, the grown one
  // 1600, the cut one 400.
  const size_t offset = 300;
  const std::string old_tail(700, 'o');
  const std::string long_tail(1300, 'n');
  const std::string short_tail(100, 'n');
  const JournalEntry grows = TailEntry(offset, old_tail, long_tail);
  const JournalEntry shrinks = TailEntry(offset, old_tail, short_tail);
  const size_t first_block = kJournalBlockSize - offset;  // 212
  const size_t old_end = old_tail.size();                 // the old end, from the offset
  // The filler goes in only when new_from passes the old end at 700. For new_from 724 that gives
  // 700 old bytes, 24 filler bytes and new ones from there, so the block from 212 to 723 matches
  // the old file read with zeros past its end.
  auto grown = [&](size_t new_from, size_t length, char past_old_end) {
    std::string tail = old_tail.substr(0, std::min(new_from, old_end));
    if (new_from > old_end) tail += std::string(new_from - old_end, past_old_end);
    return (tail + long_tail.substr(new_from)).substr(0, length);
  };
  // A cut file's bytes past the new end are old ones until the cut.
  const std::string written = short_tail + old_tail.substr(short_tail.size());
  struct {
    const char* name;
    // Refers to grows or shrinks above, which outlive the table.
    const JournalEntry& entry;
    std::string current;
    bool holds;
  } cases[] = {
      {"growth: the old file as it was", grows, old_tail, true},
      {"growth: the new file whole", grows, long_tail, true},
      {"growth: new blocks from the second on", grows, grown(first_block, 1300, 'z'), true},
      {"growth: zeros past the old end, the last blocks new", grows,
       grown(first_block + kJournalBlockSize, 1300, '\0'), true},
      {"growth: the length reached the medium before any block", grows,
       old_tail + std::string(600, '\0'), true},
      {"growth: new blocks, the file ending within the last", grows, long_tail.substr(0, 1000),
       true},
      {"growth: old and new within one block", grows, grown(first_block + 1, 1300, 'z'), false},
      {"growth: bytes past the old end that are neither zeros nor new", grows,
       old_tail + std::string(600, 'x'), false},
      {"growth: longer than the new file", grows, long_tail + "n", false},
      {"growth: shorter than the old file", grows, old_tail.substr(1), false},
      {"cut: the old file as it was", shrinks, old_tail, true},
      {"cut: new bytes written, the cut not yet made", shrinks, written, true},
      {"cut: cut, the new bytes not yet written", shrinks, old_tail.substr(0, 100), true},
      {"cut: the new file whole", shrinks, short_tail, true},
      {"cut: a length between the two", shrinks, written.substr(0, 300), false},
      {"cut: a byte the board changed since", shrinks, std::string(written).replace(650, 1, "x"),
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HoldsOnlyOldOrNewTail(c.current, c.entry), c.holds) << c.name;
  }
}

TEST(JournalEntry, ATailEntryIsFinishedOnlyInTheFileItSawWithTheLeadItSaw) {
  const JournalEntry entry = TailEntry(300, std::string(700, 'o'), std::string(100, 'n'));
  const std::string lead(kJournalLeadLimit, 'l');
  // Same device, next inode: one differing half of the identity is enough to refuse.
  const FileIdentity other{entry.target.device, entry.target.inode + 1};
  struct {
    const char* name;
    FileIdentity target;
    uint64_t length;
    std::string lead;
    bool finishes;
  } cases[] = {
      {"the same file", entry.target, 1000, lead, true},
      {"another file", other, 1000, lead, false},
      {"a lead the board changed", entry.target, 1000, "x" + lead.substr(1), false},
      {"a length that is not the tail's end", entry.target, 1001, lead, false},
  };
  // The region passed is always the untouched old tail, so the block check passes and each refusal
  // comes from the identity, the lead or the length. The length must equal 300 + 700 = 1000, hence
  // 1001 fails.
  for (const auto& c : cases) {
    EXPECT_EQ(MayFinishEntry(entry, c.target, c.length, c.lead, std::string(700, 'o')), c.finishes)
        << c.name;
  }
}

}  // namespace
}  // namespace kordelan
