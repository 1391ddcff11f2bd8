// Layout of the write-ahead journal, KORDELAN.JNL in the data directory: a
// file header that is never retired (its magic and version), then zero or
// more entries back to back, each describing one write of a board file in
// place with the old and new bytes it changes, and ending with a checksum
// over the whole entry. An empty file, or one of the header alone, holds
// none. Journals of the first version had no file header: their entries
// began at offset 0.
//
// Two kinds of entry: one of the same length (a region of an area's .DIR
// written over, the file's length unchanged), and one that changes its
// file's length (the file from an offset to its end given a new tail, the
// file then as long as that offset and the new tail). A journal's header
// says version 2 while it holds entries of the same length only, which
// every build since version 2 reads; it says version 3 before it holds
// one that changes a length.
#ifndef BOARDDATA_JOURNAL_FORMAT_H_
#define BOARDDATA_JOURNAL_FORMAT_H_

#include <cstddef>
#include <cstdint>

#include "boarddata/board_records.h"

namespace kordelan {

constexpr char kJournalFile[] = "KORDELAN.JNL";

// The file header; the version is unsigned 64-bit little-endian.
constexpr size_t kJournalFileMagicOffset = 0;
constexpr size_t kJournalFileMagicWidth = 8;
constexpr char kJournalFileMagic[kJournalFileMagicWidth + 1] = "KORDJNLF";
constexpr size_t kJournalVersionOffset = 8;
constexpr uint64_t kJournalVersion = 3;            // the newest: entries of either kind
constexpr uint64_t kJournalSameLengthVersion = 2;  // entries of the same length only
constexpr size_t kJournalFileHeaderSize = 16;      // where the first entry begins
static_assert(kJournalFileMagicOffset + kJournalFileMagicWidth == kJournalVersionOffset);
static_assert(kJournalVersionOffset + 8 == kJournalFileHeaderSize);

// An entry's fixed part; all numbers are unsigned 64-bit little-endian.
constexpr size_t kJournalMagicOffset = 0;
constexpr size_t kJournalMagicWidth = 8;
constexpr char kJournalMagic[kJournalMagicWidth + 1] = "KORDJNL1";
constexpr size_t kJournalDeviceOffset = 8;         // the target's st_dev
constexpr size_t kJournalInodeOffset = 16;         // the target's st_ino
constexpr size_t kJournalTargetLengthOffset = 24;  // the target's length in bytes
constexpr size_t kJournalRegionOffsetOffset = 32;  // where the region starts in the target
constexpr size_t kJournalRegionLengthOffset = 40;  // bytes of the region
constexpr size_t kJournalNameLengthOffset = 48;    // bytes of the target's expanded name
constexpr size_t kJournalHeaderRecordOffset = 56;  // the target's header record, whole
constexpr size_t kJournalFixedSize = kJournalHeaderRecordOffset + kFileRecordSize;
constexpr size_t kJournalNumberWidth = 8;
static_assert(kJournalMagicOffset + kJournalMagicWidth == kJournalDeviceOffset);
static_assert(kJournalDeviceOffset + kJournalNumberWidth == kJournalInodeOffset);
static_assert(kJournalInodeOffset + kJournalNumberWidth == kJournalTargetLengthOffset);
static_assert(kJournalTargetLengthOffset + kJournalNumberWidth == kJournalRegionOffsetOffset);
static_assert(kJournalRegionOffsetOffset + kJournalNumberWidth == kJournalRegionLengthOffset);
static_assert(kJournalRegionLengthOffset + kJournalNumberWidth == kJournalNameLengthOffset);
static_assert(kJournalNameLengthOffset + kJournalNumberWidth == kJournalHeaderRecordOffset);

// After the fixed part: the name, the old region, the new region, then the
// checksum of every byte of the entry before it.
constexpr size_t kJournalChecksumWidth = 8;

// An entry that changes its file's length; its fixed part, all numbers
// unsigned 64-bit little-endian. The old tail runs from the region's offset
// to the old length, the new tail from it to the new length.
constexpr char kJournalTailMagic[kJournalMagicWidth + 1] = "KORDJNL3";
constexpr size_t kJournalTailDeviceOffset = 8;         // the target's st_dev
constexpr size_t kJournalTailInodeOffset = 16;         // the target's st_ino
constexpr size_t kJournalTailOldLengthOffset = 24;     // the target's length before the write
constexpr size_t kJournalTailNewLengthOffset = 32;     // its length after it
constexpr size_t kJournalTailRegionOffsetOffset = 40;  // where the tails start in the target
constexpr size_t kJournalTailLeadLengthOffset = 48;    // bytes of the lead
constexpr size_t kJournalTailNameLengthOffset = 56;    // bytes of the target's expanded name
constexpr size_t kJournalTailFixedSize = 64;
static_assert(kJournalMagicOffset + kJournalMagicWidth == kJournalTailDeviceOffset);
static_assert(kJournalTailDeviceOffset + kJournalNumberWidth == kJournalTailInodeOffset);
static_assert(kJournalTailInodeOffset + kJournalNumberWidth == kJournalTailOldLengthOffset);
static_assert(kJournalTailOldLengthOffset + kJournalNumberWidth == kJournalTailNewLengthOffset);
static_assert(kJournalTailNewLengthOffset + kJournalNumberWidth == kJournalTailRegionOffsetOffset);
static_assert(kJournalTailRegionOffsetOffset + kJournalNumberWidth == kJournalTailLeadLengthOffset);
static_assert(kJournalTailLeadLengthOffset + kJournalNumberWidth == kJournalTailNameLengthOffset);
static_assert(kJournalTailNameLengthOffset + kJournalNumberWidth == kJournalTailFixedSize);

// After its fixed part: the name, the lead (the target's first bytes before
// the region, as many as there are up to kJournalLeadLimit: what tells the
// file apart from another of the same length), the old tail, the new tail,
// then the checksum of every byte of the entry before it.
constexpr size_t kJournalLeadLimit = kFileRecordSize;  // a .DIR's whole header record

// An entry done with is retired in place: its magic gives way to this many
// zero bytes, which read as no entry. The same mark follows the last entry
// when bytes of a longer one retired before lie beyond it.
constexpr size_t kJournalEndMarkWidth = kJournalMagicWidth;

// A region is compared with its old and new bytes in blocks of this size:
// the unit a power loss can leave written or not.
constexpr size_t kJournalBlockSize = 512;

}  // namespace kordelan

#endif  // BOARDDATA_JOURNAL_FORMAT_H_
