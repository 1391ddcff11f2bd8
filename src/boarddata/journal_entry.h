// Journal entries as values: building an entry's bytes, reading entries back
// with their checksums, and judging whether a target's region may take an
// entry's new bytes. No host calls here.
#ifndef BOARDDATA_JOURNAL_ENTRY_H_
#define BOARDDATA_JOURNAL_ENTRY_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "boarddata/board_records.h"
#include "hostfs/host_peek.h"

namespace kordelan {

enum class JournalEntryKind {
  SameLength,  // a region of a .DIR written over; the file keeps its length
  NewLength,   // the file's tail from region_offset on replaced: its length may change
};

// One in-place write of a board file.
struct JournalEntry {
  JournalEntryKind kind = JournalEntryKind::SameLength;
  std::string target_name;     // the target's expanded name, "C:\DATA\GENERAL.DIR"
  FileIdentity target;         // which host file it was
  uint64_t target_length = 0;  // its length before the write
  uint64_t region_offset = 0;
  FileRecord header_record{};  // SameLength: the target's header record
  // NewLength: the target's length after the write, and its first bytes
  // before the region (up to kJournalLeadLimit of them).
  uint64_t new_length = 0;
  std::string lead;
  // The region before the write and after it: for SameLength, as long as
  // each other; for NewLength, the old tail (to target_length) and the new
  // one (to new_length).
  std::string old_bytes;
  std::string new_bytes;
};

// The bytes of `entry` as the journal stores it.
std::string EncodeJournalEntry(const JournalEntry& entry);
// The same for an entry whose region's bytes are `old_bytes` and
// `new_bytes` (its own two are not read), without copying them twice.
std::string EncodeJournalEntry(const JournalEntry& entry, std::string_view old_bytes,
                               std::string_view new_bytes);

// What a journal's bytes hold: its whole entries in order and where the
// last of them ends; bytes after that (a torn entry, or any that do not
// read as one) are not part of it.
struct JournalContent {
  std::vector<JournalEntry> entries;
  std::vector<uint64_t> ends;  // ends[i]: the offset just after entry i
  bool torn = false;           // bytes follow the last whole entry
};
JournalContent DecodeJournal(std::string_view bytes);

// The checksum the journal keeps after each entry.
uint64_t JournalChecksum(std::string_view bytes);

// True iff every block of `current`, a region that starts at byte
// `region_offset` of its file, equals the same block of `old_bytes` or of
// `new_bytes`: the region holds nothing but what the entry's write could
// have left. Blocks are the file's kJournalBlockSize-byte blocks, cut at the
// region's ends.
bool HoldsOnlyOldOrNew(std::string_view current, std::string_view old_bytes,
                       std::string_view new_bytes, uint64_t region_offset);

// True iff `current`, the tail of a file from the region's offset to its
// end, is what the NewLength `entry`'s write could have left: the file is
// the old length, the new one, or (while it grows) between them, and each
// of its blocks from the region's offset on equals the same bytes of the
// old file (read as zeros past its old end, as a grown file's unwritten
// blocks read) or of the file as the write leaves it before its cut (the
// new tail, then what the old file held beyond it). A block the file ends
// within is compared as far as it goes.
bool HoldsOnlyOldOrNewTail(std::string_view current, const JournalEntry& entry);

// The bytes at the start of a file that an entry's target is told by: a
// SameLength entry's header record, a NewLength entry's lead.
size_t LeadWidth(const JournalEntry& entry);

// True iff a file may take the new bytes of `entry`: it is the entry's
// target as the entry saw it (the host file `target`, `length` bytes long,
// its first LeadWidth bytes `header`), and its `region` (SameLength: as
// long as the entry's at the entry's offset; NewLength: from the offset to
// the file's end) holds nothing but the entry's old or new blocks.
bool MayFinishEntry(const JournalEntry& entry, const FileIdentity& target, uint64_t length,
                    std::string_view header, std::string_view region);

}  // namespace kordelan

#endif  // BOARDDATA_JOURNAL_ENTRY_H_
