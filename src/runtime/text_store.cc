// Accounting of the text store: every charge is taken here, so the limit at
// which a run fails with "Out of string space" is the same for every caller.
#include "runtime/text_store.h"

#include "hostfs/conditions.h"

namespace kordelan {

bool TextStore::Take(int64_t bytes) {
  if (bytes > kTextAreaSize - used_) return false;
  used_ += bytes;
  return true;
}

void TextStore::Give(int64_t bytes) { used_ -= bytes; }

void TextStore::HoldText(HeldText slot, const std::string& text) {
  int64_t& held = held_[static_cast<size_t>(slot)];
  Give(held);  // the old text is free before the new one is placed
  held = 0;
  int64_t cost = TextCost(text.size());
  if (!Take(cost)) RaiseUnrecoverable(kOutOfStringSpace);
  held = cost;
}

}  // namespace kordelan
