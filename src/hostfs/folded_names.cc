// The flat table of a directory's folded names: open addressing with linear
// probing over slots that hold a 32-bit hash and the offset of a record in
// one string of name bytes. At most half of the slots are taken, so a probe
// for an absent name ends at a free slot within a step or two.
#include "hostfs/folded_names.h"

#include "hostfs/speed_switches.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace kordelan {

namespace {

constexpr uint64_t kHashMultiplier = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kFinalMultiplier = 0xFF51AFD7ED558CCDull;
constexpr size_t kWordBytes = sizeof(uint64_t);
constexpr size_t kLengthBytes = 2;                // each of a record's two lengths
constexpr size_t kMarkOffset = 2 * kLengthBytes;  // the winner's mark, after the two lengths
constexpr size_t kRecordHeaderBytes = kMarkOffset + 1;
constexpr size_t kMostNameBytes = 0xFFFF;
constexpr size_t kFewestSlots = 16;
constexpr size_t kSlotsPerKey = 2;  // keeps the table at most half full

// A winner's mark as its record holds it.
char MarkByte(bool marked) { return static_cast<char>(marked ? 1 : 0); }

uint16_t LengthAt(const std::string& names, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(names[at]) |
                               (static_cast<unsigned char>(names[at + 1]) << 8));
}

}  // namespace

uint32_t FoldedNames::HashOf(std::string_view key) {
  uint64_t hash = key.size() * kHashMultiplier;
  size_t at = 0;
  for (; at + kWordBytes <= key.size(); at += kWordBytes) {
    uint64_t word;
    std::memcpy(&word, key.data() + at, kWordBytes);
    hash = (hash ^ word) * kHashMultiplier;
    hash ^= hash >> 32;
  }
  if (at < key.size()) {
    uint64_t word = 0;
    std::memcpy(&word, key.data() + at, key.size() - at);
    hash = (hash ^ word) * kHashMultiplier;
  }
  hash ^= hash >> 33;
  hash *= kFinalMultiplier;
  hash ^= hash >> 33;
  uint32_t folded = static_cast<uint32_t>(hash);
  return folded == 0 ? 1 : folded;  // 0 marks a free slot
}

std::string_view FoldedNames::KeyAt(uint32_t record) const {
  return std::string_view(names_).substr(record + kRecordHeaderBytes, LengthAt(names_, record));
}

std::string_view FoldedNames::WinnerAt(uint32_t record) const {
  size_t key_length = LengthAt(names_, record);
  return std::string_view(names_).substr(record + kRecordHeaderBytes + key_length,
                                         LengthAt(names_, record + kLengthBytes));
}

size_t FoldedNames::SlotFor(std::string_view key, uint32_t hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t index = hash & mask;; index = (index + 1) & mask) {
    const Slot& slot = slots_[index];
    if (slot.hash == 0) return index;
    if (slot.hash == hash && KeyAt(slot.record) == key) return index;
  }
}

bool FoldedNames::Find(std::string_view key, std::string_view* winner, bool* marked) const {
  if (slots_.empty()) return false;
  const Slot& slot = slots_[SlotFor(key, HashOf(key))];
  if (slot.hash == 0) return false;
  *winner = WinnerAt(slot.record);
  if (marked != nullptr) *marked = names_[slot.record + kMarkOffset] != 0;
  return true;
}

uint32_t FoldedNames::PrefetchSlot(std::string_view key) const {
  const uint32_t hash = HashOf(key);
  if (!slots_.empty() && IsTrickOn(SpeedTrick::MemoryPrefetch)) {
    __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
  }
  return hash;
}

void FoldedNames::PrefetchRecord(uint32_t hash) const {
  if (slots_.empty() || !IsTrickOn(SpeedTrick::MemoryPrefetch)) return;
  const size_t mask = slots_.size() - 1;
  for (size_t index = hash & mask; slots_[index].hash != 0; index = (index + 1) & mask) {
    if (slots_[index].hash == hash) {
      __builtin_prefetch(names_.data() + slots_[index].record);
      return;
    }
  }
}

FoldedNames::Slot* FoldedNames::EnterUnlessHeld(std::string_view key, std::string_view winner,
                                                bool marked) {
  Reserve(count_ + 1);
  const uint32_t hash = HashOf(key);
  Slot& slot = slots_[SlotFor(key, hash)];
  if (slot.hash != 0) return &slot;
  slot = {hash, AppendRecord(key, winner, marked)};
  ++count_;
  return nullptr;
}

void FoldedNames::EnterLeast(std::string_view key, std::string_view winner, bool marked) {
  Slot* held = EnterUnlessHeld(key, winner, marked);
  if (held != nullptr && winner < WinnerAt(held->record)) ReplaceWinner(held, winner, marked);
}

void FoldedNames::Enter(std::string_view key, std::string_view winner, bool marked) {
  if (Slot* held = EnterUnlessHeld(key, winner, marked)) ReplaceWinner(held, winner, marked);
}

uint32_t FoldedNames::AppendRecord(std::string_view key, std::string_view winner, bool marked) {
  const size_t record = names_.size();
  if (key.size() > kMostNameBytes || winner.size() > kMostNameBytes ||
      record + kRecordHeaderBytes + key.size() + winner.size() >
          std::numeric_limits<uint32_t>::max()) {
    throw std::length_error("directory listing too large");
  }
  const char header[kRecordHeaderBytes] = {static_cast<char>(key.size() & 0xFF),
                                           static_cast<char>(key.size() >> 8),
                                           static_cast<char>(winner.size() & 0xFF),
                                           static_cast<char>(winner.size() >> 8), MarkByte(marked)};
  names_.append(header, kRecordHeaderBytes);
  names_.append(key);
  names_.append(winner);
  return static_cast<uint32_t>(record);
}

void FoldedNames::ReplaceWinner(Slot* slot, std::string_view winner, bool marked) {
  if (LengthAt(names_, slot->record + kLengthBytes) == winner.size()) {
    // Twins differ only in case: the winner's bytes are overwritten in place.
    size_t at = slot->record + kRecordHeaderBytes + LengthAt(names_, slot->record);
    names_.replace(at, winner.size(), winner);
    names_[slot->record + kMarkOffset] = MarkByte(marked);
    return;
  }
  std::string key(KeyAt(slot->record));
  slot->record = AppendRecord(key, winner, marked);
}

void FoldedNames::Reserve(size_t count, size_t name_bytes) {
  Reserve(count);
  names_.reserve(names_.size() + count * kRecordHeaderBytes + name_bytes);
}

void FoldedNames::Reserve(size_t count) {
  if (count * kSlotsPerKey <= slots_.size()) return;
  Resize(std::max(count, slots_.size()));
}

void FoldedNames::Resize(size_t count) {
  size_t capacity = kFewestSlots;
  while (capacity < count * kSlotsPerKey) capacity *= 2;
  std::vector<Slot> slots(capacity);
  const size_t mask = capacity - 1;
  for (const Slot& slot : slots_) {
    if (slot.hash == 0) continue;
    size_t index = slot.hash & mask;
    while (slots[index].hash != 0) index = (index + 1) & mask;
    slots[index] = slot;
  }
  slots_.swap(slots);
}

}  // namespace kordelan
