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

// Reads one entry at the start of `bytes`: its length, or 0 when no whole
// entry with a holding checksum is there.
size_t DecodeEntry(std::string_view bytes, JournalEntry* entry) {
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

bool MayFinishEntry(const JournalEntry& entry, const FileIdentity& target, uint64_t length,
                    std::string_view header, std::string_view region) {
  const std::string_view saw_header(reinterpret_cast<const char*>(entry.header_record.data()),
                                    entry.header_record.size());
  return target == entry.target && length == entry.target_length && header == saw_header &&
         HoldsOnlyOldOrNew(region, entry.old_bytes, entry.new_bytes, entry.region_offset);
}

}  // namespace kordelan
