// Decoding, changing and encoding allow.dat. Names compare with A-Z folded
// to a-z and every other byte as it is, as the board sorts and searches them.
#include "boarddata/allow_list.h"

#include <algorithm>
#include <cstring>

namespace kordelan {

namespace {

// Turns the bytes of allow.dat into fixed-size entries, changes that list and turns it back into
// bytes. A caller decodes, inserts or removes, then encodes; both changes work on the list in
// place and report their result. Name comparison goes through one folded comparison, so the
// duplicate check, the sorted place and removal agree on which names are equal. Entries that are
// not touched keep their stored bytes, and so does the remainder after the last whole entry.
char FoldToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares without regard to case: less than, equal to or greater than 0.
int CompareFolded(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t at = 0; at < common; ++at) {
    // Compared as unsigned, so bytes from 0x80 up sort after ASCII; as signed values they would
    // sort before it.
    const unsigned char x = static_cast<unsigned char>(FoldToLower(a[at]));
    const unsigned char y = static_cast<unsigned char>(FoldToLower(b[at]));
    if (x != y) return x < y ? -1 : 1;
  }
  // When one name is the start of the other, the shorter sorts first: ab and abc.zip agree over 2
  // bytes, then 2 < 7 gives -1.
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// A NUL inside a name would cut it short when read back, and a 13th byte would leave no room for
// the closing NUL.
bool IsAllowName(std::string_view name) {
  return !name.empty() && name.size() <= kAllowNameLength &&
         name.find('\0') == std::string_view::npos;
}

AllowEntry EntryOf(std::string_view name) {
  // Starts zeroed, so the bytes after the name are NUL. The name must have passed IsAllowName, as
  // the loop does not check the entry's bounds.
  AllowEntry entry{};
  for (size_t at = 0; at < name.size(); ++at) {
    entry[kAllowNameOffset + at] = static_cast<unsigned char>(FoldToLower(name[at]));
  }
  return entry;
}

}  // namespace

AllowList DecodeAllowList(std::string_view bytes) {
  AllowList list;
  // Rounds down: 31 bytes give 2 entries, and the remaining 5 go to the trailing bytes.
  const size_t whole = bytes.size() / kAllowEntrySize;
  list.entries.resize(whole);
  for (size_t n = 0; n < whole; ++n) {
    std::memcpy(list.entries[n].data(), bytes.data() + n * kAllowEntrySize, kAllowEntrySize);
  }
  list.trailing.assign(bytes.substr(whole * kAllowEntrySize));
  return list;
}

std::string EncodeAllowList(const AllowList& list) {
  std::string bytes;
  bytes.reserve(list.entries.size() * kAllowEntrySize + list.trailing.size());
  for (const AllowEntry& entry : list.entries) {
    bytes.append(reinterpret_cast<const char*>(entry.data()), entry.size());
  }
  bytes += list.trailing;
  return bytes;
}

std::string AllowEntryName(const AllowEntry& entry) {
  const char* name = reinterpret_cast<const char*>(&entry[kAllowNameOffset]);
  // Bounded by the field width, so an entry without a NUL yields 13 bytes rather than reading on
  // into the next one.
  return std::string(name, strnlen(name, kAllowNameWidth));
}

AllowChange InsertAllowName(AllowList* list, std::string_view name) {
  if (!IsAllowName(name)) return AllowChange::BadName;
  // Looks at every entry instead of searching by halves, so a duplicate is found even in a file
  // that is out of order.
  for (const AllowEntry& entry : list->entries) {
    if (CompareFolded(AllowEntryName(entry), name) == 0) return AllowChange::AlreadyListed;
  }
  // Finds the first entry that sorts after the name; the place is meaningful only if the entries
  // are already sorted.
  auto place = std::upper_bound(list->entries.begin(), list->entries.end(), name,
                                [](std::string_view key, const AllowEntry& entry) {
                                  return CompareFolded(key, AllowEntryName(entry)) < 0;
                                });
  list->entries.insert(place, EntryOf(name));
  return AllowChange::Done;
}

AllowChange RemoveAllowName(AllowList* list, std::string_view name) {
  // An entry starting with NUL reads as an empty name, so refusing an empty name here also keeps
  // such entries from being removed.
  if (!IsAllowName(name)) return AllowChange::BadName;
  auto named = [name](const AllowEntry& entry) {
    return CompareFolded(AllowEntryName(entry), name) == 0;
  };
  // Moves the kept entries forward in their order. With no match the end is unchanged and so is
  // the list.
  auto kept_end = std::remove_if(list->entries.begin(), list->entries.end(), named);
  if (kept_end == list->entries.end()) return AllowChange::NotListed;
  list->entries.erase(kept_end, list->entries.end());
  return AllowChange::Done;
}

}  // namespace kordelan
