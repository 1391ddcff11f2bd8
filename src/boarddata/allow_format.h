// Layout of allow.dat in the data directory: the names of the files the
// board holds, so that an upload of the same name is refused. No header:
// entries back to back, each a lower-case name without alignment, NUL
// padded, kept sorted without regard to case for the board's binary search.
#ifndef BOARDDATA_ALLOW_FORMAT_H_
#define BOARDDATA_ALLOW_FORMAT_H_

#include <array>
#include <cstddef>

namespace kordelan {

constexpr char kAllowFile[] = "allow.dat";

constexpr size_t kAllowEntrySize = 13;
constexpr size_t kAllowNameOffset = 0;
constexpr size_t kAllowNameWidth = 13;   // the name, then NULs to the end of the entry
constexpr size_t kAllowNameLength = 12;  // the longest name: one NUL always follows
static_assert(kAllowNameOffset + kAllowNameWidth == kAllowEntrySize);
static_assert(kAllowNameLength < kAllowNameWidth);

using AllowEntry = std::array<unsigned char, kAllowEntrySize>;
static_assert(sizeof(AllowEntry) == kAllowEntrySize);

}  // namespace kordelan

#endif  // BOARDDATA_ALLOW_FORMAT_H_
