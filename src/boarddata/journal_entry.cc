// Journal entries to bytes and back. An entry counts only when all of it is
// there and its checksum holds; whatever follows the last such entry is the
// remains of a write that a crash cut short.
#include "boarddata/journal_entry.h"

#include <algorithm>
#include <cstring>

#include "boarddata/journal_format.h"
#include "runtime/coding.h"

namespace kordelan {

namespace {

// Mixes 64-bit words (the tail byte by byte); a torn or stale entry fails
// it with overwhelming odds, at a small part of the cost of the flushes.
constexpr uint64_t kChecksumSeed = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kChecksumPrime = 0x100000001B3ull;

uint64_t Avalanche(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// Takes `count` bytes off the front of `*room`: false when fewer are left.
// Each part of an entry is checked against what is left before it is
// added, so that no length read from a torn entry can wrap the sum.
bool TakeRoom(uint64_t count, uint64_t* room) {
  if (count > *room) return false;
  *room -= count;
  return true;
}

// Reads one entry that changes its file's length at the start of `bytes`:
// its length, or 0 when no whole entry with a holding checksum, whose
// region lies within both lengths and whose lead within the old file before
// the region, is there.
size_t DecodeTailEntry(std::string_view bytes, JournalEntry* entry) {
  if (bytes.size() < kJournalTailFixedSize) return 0;
  const unsigned char* fixed = Bytes(bytes);
  const uint64_t old_length = ReadUint64(fixed + kJournalTailOldLengthOffset);
  const uint64_t new_length = ReadUint64(fixed + kJournalTailNewLengthOffset);
  const uint64_t offset = ReadUint64(fixed + kJournalTailRegionOffsetOffset);
  const uint64_t lead_length = ReadUint64(fixed + kJournalTailLeadLengthOffset);
  const uint64_t name_length = ReadUint64(fixed + kJournalTailNameLengthOffset);
  if (offset > old_length || offset > new_length) return 0;
  if (lead_length > kJournalLeadLimit || lead_length > offset) return 0;
  uint64_t room = bytes.size() - kJournalTailFixedSize;
  if (!TakeRoom(name_length, &room) || !TakeRoom(lead_length, &room) ||
      !TakeRoom(old_length - offset, &room) || !TakeRoom(new_length - offset, &room) ||
      !TakeRoom(kJournalChecksumWidth, &room)) {
    return 0;
  }
  const size_t body = bytes.size() - static_cast<size_t>(room) - kJournalChecksumWidth;
  if (ReadUint64(fixed + body) != JournalChecksum(bytes.substr(0, body))) return 0;

  entry->kind = JournalEntryKind::NewLength;
  entry->target.device = static_cast<dev_t>(ReadUint64(fixed + kJournalTailDeviceOffset));
  entry->target.inode = static_cast<ino_t>(ReadUint64(fixed + kJournalTailInodeOffset));
  entry->target_length = old_length;
  entry->new_length = new_length;
  entry->region_offset = offset;
  size_t at = kJournalTailFixedSize;
  auto take = [&](uint64_t count, std::string* part) {
    part->assign(bytes.substr(at, static_cast<size_t>(count)));
    at += static_cast<size_t>(count);
  };
  take(name_length, &entry->target_name);
  take(lead_length, &entry->lead);
  take(old_length - offset, &entry->old_bytes);
  take(new_length - offset, &entry->new_bytes);
  return body + kJournalChecksumWidth;
}

// The bytes of a NewLength `entry` as the journal stores it, its tails
// `old_tail` and `new_tail`.
std::string EncodeTailEntry(const JournalEntry& entry, std::string_view old_tail,
                            std::string_view new_tail) {
  std::string bytes;
  bytes.reserve(kJournalTailFixedSize + entry.target_name.size() + entry.lead.size() +
                old_tail.size() + new_tail.size() + kJournalChecksumWidth);
  bytes.resize(kJournalTailFixedSize, '\0');
  unsigned char* fixed = reinterpret_cast<unsigned char*>(bytes.data());
  std::memcpy(fixed + kJournalMagicOffset, kJournalTailMagic, kJournalMagicWidth);
  WriteUint64(fixed + kJournalTailDeviceOffset, static_cast<uint64_t>(entry.target.device));
  WriteUint64(fixed + kJournalTailInodeOffset, static_cast<uint64_t>(entry.target.inode));
  WriteUint64(fixed + kJournalTailOldLengthOffset, entry.region_offset + old_tail.size());
  WriteUint64(fixed + kJournalTailNewLengthOffset, entry.region_offset + new_tail.size());
  WriteUint64(fixed + kJournalTailRegionOffsetOffset, entry.region_offset);
  WriteUint64(fixed + kJournalTailLeadLengthOffset, entry.lead.size());
  WriteUint64(fixed + kJournalTailNameLengthOffset, entry.target_name.size());
  bytes += entry.target_name;
  bytes += entry.lead;
  bytes += old_tail;
  bytes += new_tail;
  unsigned char checksum[kJournalChecksumWidth];
  WriteUint64(checksum, JournalChecksum(bytes));
  bytes.append(reinterpret_cast<const char*>(checksum), kJournalChecksumWidth);
  return bytes;
}

// Reads one entry at the start of `bytes`: its length, or 0 when no whole
// entry with a holding checksum is there.
size_t DecodeEntry(std::string_view bytes, JournalEntry* entry) {
  if (bytes.size() >= kJournalMagicWidth &&
      bytes.substr(kJournalMagicOffset, kJournalMagicWidth) ==
          std::string_view(kJournalTailMagic, kJournalMagicWidth)) {
    return DecodeTailEntry(bytes, entry);
  }
  if (bytes.size() < kJournalFixedSize) return 0;
  const unsigned char* fixed = Bytes(bytes);
  if (std::memcmp(fixed + kJournalMagicOffset, kJournalMagic, kJournalMagicWidth) != 0) return 0;
  uint64_t region_length = ReadUint64(fixed + kJournalRegionLengthOffset);
  uint64_t name_length = ReadUint64(fixed + kJournalNameLengthOffset);
  uint64_t room = bytes.size() - kJournalFixedSize;
  // Each part is checked against what is left before it is added, so that
  // no length read from a torn entry can wrap the sum.
  if (name_length > room) return 0;
  room -= name_length;
  if (region_length > room / 2) return 0;
  room -= 2 * region_length;
  if (room < kJournalChecksumWidth) return 0;
  size_t body = kJournalFixedSize + name_length + 2 * region_length;
  if (ReadUint64(fixed + body) != JournalChecksum(bytes.substr(0, body))) return 0;

  entry->target.device = static_cast<dev_t>(ReadUint64(fixed + kJournalDeviceOffset));
  entry->target.inode = static_cast<ino_t>(ReadUint64(fixed + kJournalInodeOffset));
  entry->target_length = ReadUint64(fixed + kJournalTargetLengthOffset);
  entry->region_offset = ReadUint64(fixed + kJournalRegionOffsetOffset);
  std::memcpy(entry->header_record.data(), fixed + kJournalHeaderRecordOffset, kFileRecordSize);
  size_t at = kJournalFixedSize;
  entry->target_name.assign(bytes.substr(at, name_length));
  at += name_length;
  entry->old_bytes.assign(bytes.substr(at, region_length));
  at += region_length;
  entry->new_bytes.assign(bytes.substr(at, region_length));
  return body + kJournalChecksumWidth;
}

}  // namespace

uint64_t JournalChecksum(std::string_view bytes) {
  uint64_t h = kChecksumSeed ^ bytes.size();
  size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) h = (h ^ ReadUint64(Bytes(bytes) + at)) * kChecksumPrime;
  for (; at < bytes.size(); ++at) h = (h ^ Bytes(bytes)[at]) * kChecksumPrime;
  return Avalanche(h);
}

std::string EncodeJournalEntry(const JournalEntry& entry) {
  return EncodeJournalEntry(entry, entry.old_bytes, entry.new_bytes);
}

std::string EncodeJournalEntry(const JournalEntry& entry, std::string_view old_bytes,
                               std::string_view new_bytes) {
  if (entry.kind == JournalEntryKind::NewLength) {
    return EncodeTailEntry(entry, old_bytes, new_bytes);
  }
  std::string bytes;
  bytes.reserve(kJournalFixedSize + entry.target_name.size() + old_bytes.size() + new_bytes.size() +
                kJournalChecksumWidth);
  bytes.resize(kJournalFixedSize, '\0');
  unsigned char* fixed = reinterpret_cast<unsigned char*>(bytes.data());
  std::memcpy(fixed + kJournalMagicOffset, kJournalMagic, kJournalMagicWidth);
  WriteUint64(fixed + kJournalDeviceOffset, static_cast<uint64_t>(entry.target.device));
  WriteUint64(fixed + kJournalInodeOffset, static_cast<uint64_t>(entry.target.inode));
  WriteUint64(fixed + kJournalTargetLengthOffset, entry.target_length);
  WriteUint64(fixed + kJournalRegionOffsetOffset, entry.region_offset);
  WriteUint64(fixed + kJournalRegionLengthOffset, new_bytes.size());
  WriteUint64(fixed + kJournalNameLengthOffset, entry.target_name.size());
  std::memcpy(fixed + kJournalHeaderRecordOffset, entry.header_record.data(), kFileRecordSize);
  bytes += entry.target_name;
  bytes += old_bytes;
  bytes += new_bytes;
  unsigned char checksum[kJournalChecksumWidth];
  WriteUint64(checksum, JournalChecksum(bytes));
  bytes.append(reinterpret_cast<const char*>(checksum), kJournalChecksumWidth);
  return bytes;
}

JournalContent DecodeJournal(std::string_view bytes) {
  JournalContent content;
  uint64_t at = 0;
  while (at < bytes.size()) {
    JournalEntry entry;
    size_t length = DecodeEntry(bytes.substr(at), &entry);
    if (length == 0) {
      content.torn = true;
      break;
    }
    at += length;
    content.entries.push_back(std::move(entry));
    content.ends.push_back(at);
  }
  return content;
}

bool HoldsOnlyOldOrNew(std::string_view current, std::string_view old_bytes,
                       std::string_view new_bytes, uint64_t region_offset) {
  if (current.size() != old_bytes.size() || current.size() != new_bytes.size()) return false;
  size_t block = kJournalBlockSize - region_offset % kJournalBlockSize;
  for (size_t at = 0; at < current.size(); at += block, block = kJournalBlockSize) {
    std::string_view now = current.substr(at, block);
    if (now != old_bytes.substr(at, block) && now != new_bytes.substr(at, block)) return false;
  }
  return true;
}

bool HoldsOnlyOldOrNewTail(std::string_view current, const JournalEntry& entry) {
  const uint64_t old_length = entry.target_length;
  const uint64_t new_length = entry.new_length;
  const uint64_t offset = entry.region_offset;
  if (old_length < offset || new_length < offset) return false;
  const uint64_t length = offset + current.size();
  // A growing file's length reaches the medium with any of its blocks; a
  // shrinking one is cut in one step, or not yet.
  const bool length_possible = new_length >= old_length
                                   ? length >= old_length && length <= new_length
                                   : length == old_length || length == new_length;
  if (!length_possible) return false;
  const size_t span = static_cast<size_t>(std::max(old_length, new_length) - offset);
  std::string old_image(entry.old_bytes);
  old_image.resize(span, '\0');  // a grown file's blocks not yet written read as zeros
  std::string written_image(entry.new_bytes);
  if (written_image.size() < span) {
    written_image.append(entry.old_bytes, written_image.size(), std::string::npos);
  }
  size_t block = kJournalBlockSize - offset % kJournalBlockSize;
  for (size_t at = 0; at < current.size(); at += block, block = kJournalBlockSize) {
    std::string_view now = current.substr(at, block);
    if (now != std::string_view(old_image).substr(at, now.size()) &&
        now != std::string_view(written_image).substr(at, now.size())) {
      return false;
    }
  }
  return true;
}

size_t LeadWidth(const JournalEntry& entry) {
  return entry.kind == JournalEntryKind::NewLength ? entry.lead.size() : kFileRecordSize;
}

bool MayFinishEntry(const JournalEntry& entry, const FileIdentity& target, uint64_t length,
                    std::string_view header, std::string_view region) {
  if (entry.kind == JournalEntryKind::NewLength) {
    return target == entry.target && length == entry.region_offset + region.size() &&
           header == entry.lead && HoldsOnlyOldOrNewTail(region, entry);
  }
  const std::string_view saw_header(reinterpret_cast<const char*>(entry.header_record.data()),
                                    entry.header_record.size());
  return target == entry.target && length == entry.target_length && header == saw_header &&
         HoldsOnlyOldOrNew(region, entry.old_bytes, entry.new_bytes, entry.region_offset);
}

}  // namespace kordelan
