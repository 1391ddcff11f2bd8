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

// One in-place write of a region of a .DIR file.
struct JournalEntry {
  std::string target_name;  // the target's expanded name, "C:\DATA\GENERAL.DIR"
  FileIdentity target;      // which host file it was
  uint64_t target_length = 0;
  uint64_t region_offset = 0;
  FileRecord header_record{};
  std::string old_bytes;  // the region before the write
  std::string new_bytes;  // the region after it, as long as old_bytes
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

// True iff a file may take the new bytes of `entry`: it is the entry's
// target as the entry saw it (the host file `target`, `length` bytes long,
// its first record `header`), and its `region` at the entry's offset holds
// nothing but the entry's old or new blocks.
bool MayFinishEntry(const JournalEntry& entry, const FileIdentity& target, uint64_t length,
                    std::string_view header, std::string_view region);

}  // namespace kordelan

#endif  // BOARDDATA_JOURNAL_ENTRY_H_
