// A directory's entries by their names in capitals, each with the entry that
// wins for it, held flat: one table of slots and one run of name bytes, so
// that a lookup among a hundred thousand entries touches a slot and, only
// when its hash matches, the bytes of one name.
#ifndef HOSTFS_FOLDED_NAMES_H_
#define HOSTFS_FOLDED_NAMES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kordelan {

class FoldedNames {
 public:
  // Makes room for `count` keys without growing on the way.
  void Reserve(size_t count);
  // The same, with room for `name_bytes` bytes of keys and winners in all.
  void Reserve(size_t count, size_t name_bytes);

  // True iff `key` is entered; then `winner` is the entry entered for it
  // and, when asked, `*marked` the mark entered with it. The view stays
  // valid until the table is next changed.
  bool Find(std::string_view key, std::string_view* winner, bool* marked = nullptr) const;

  // Enters `winner` for `key`, with a mark that the caller keeps with it,
  // unless an entry that sorts before it in byte order is entered for `key`
  // already.
  void EnterLeast(std::string_view key, std::string_view winner, bool marked = false);
  // Enters `winner` for `key`, with its mark, in place of any entry it had.
  void Enter(std::string_view key, std::string_view winner, bool marked = false);

  size_t size() const { return count_; }
  // The bytes of memory the table takes: its slots and its names.
  size_t footprint() const { return slots_.size() * sizeof(Slot) + names_.size(); }

  // Hints for a Find to come, which they leave as it would be: the first
  // asks for the slot where `key` would be and gives the key's hash; the
  // second, once that slot is in, asks for the record it points to.
  uint32_t PrefetchSlot(std::string_view key) const;
  void PrefetchRecord(uint32_t hash) const;

 private:
  // A slot: the key's hash (0: the slot is free) and where its record starts
  // in `names_`: a 2-byte key length, a 2-byte winner length, the winner's
  // mark (1 or 0), the key's bytes, the winner's bytes.
  struct Slot {
    uint32_t hash = 0;
    uint32_t record = 0;
  };

  static uint32_t HashOf(std::string_view key);
  std::string_view KeyAt(uint32_t record) const;
  std::string_view WinnerAt(uint32_t record) const;
  // The slot holding `key`, or the free slot where it would go.
  size_t SlotFor(std::string_view key, uint32_t hash) const;
  // Enters `winner` for `key` when the key has no slot yet: null; else the
  // slot that holds the key already, unchanged.
  Slot* EnterUnlessHeld(std::string_view key, std::string_view winner, bool marked);
  uint32_t AppendRecord(std::string_view key, std::string_view winner, bool marked);
  void ReplaceWinner(Slot* slot, std::string_view winner, bool marked);
  // Sizes the slots for `count` keys, at most half of them taken.
  void Resize(size_t count);

  std::vector<Slot> slots_;  // a power of two of them, or none
  std::string names_;
  size_t count_ = 0;
};

}  // namespace kordelan

#endif  // HOSTFS_FOLDED_NAMES_H_
