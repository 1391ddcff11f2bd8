// allow.dat in memory: its entries as stored, a name put in its sorted
// place or taken out, and the file's bytes again. Pure; the run reads and
// writes the file.
#ifndef BOARDDATA_ALLOW_LIST_H_
#define BOARDDATA_ALLOW_LIST_H_

#include <string>
#include <string_view>
#include <vector>

#include "boarddata/allow_format.h"

namespace kordelan {

struct AllowList {
  std::vector<AllowEntry> entries;  // as stored, bytes after each NUL included
  std::string trailing;             // the bytes after the last whole entry, kept as they are
};

// The entries of allow.dat's `bytes`.
AllowList DecodeAllowList(std::string_view bytes);
// The bytes of allow.dat holding `list`: each entry as it is, then the
// trailing bytes. Decoding and encoding give back the same bytes.
std::string EncodeAllowList(const AllowList& list);

// The entry's name: its bytes up to its first NUL.
std::string AllowEntryName(const AllowEntry& entry);

enum class AllowChange {
  Done,
  AlreadyListed,  // an entry of that name is there already: nothing added
  NotListed,      // no entry of that name: nothing removed
  BadName,        // empty, longer than 12 bytes, or holding a NUL
};

// Enters `name` in lower case at its place among the entries sorted
// without regard to case, unless an entry of that name is there.
AllowChange InsertAllowName(AllowList* list, std::string_view name);
// Removes every entry whose name is `name` without regard to case.
AllowChange RemoveAllowName(AllowList* list, std::string_view name);

}  // namespace kordelan

#endif  // BOARDDATA_ALLOW_LIST_H_
