// Layout of an area's extended descriptions, `<area>.ext` beside its .DIR in
// the data directory: no file header, only entries back to back, each the
// aligned name of the file it describes, the text's length and the text.
#ifndef BOARDDATA_EXTENDED_DESCRIPTION_FORMAT_H_
#define BOARDDATA_EXTENDED_DESCRIPTION_FORMAT_H_

#include <cstddef>

namespace kordelan {

// The file's name: the area's file name as the area list spells it, then this.
constexpr char kExtendedDescriptionsExtension[] = ".ext";

// An entry: the aligned name `NAME    .EXT`, NUL padded; the length of its
// text, signed 16-bit little-endian; then the raw text (no NUL, no
// conversion, lines ended by CR LF or by LF alone).
constexpr size_t kExtendedNameOffset = 0;
constexpr size_t kExtendedNameWidth = 13;
constexpr size_t kExtendedLengthOffset = 13;
constexpr size_t kExtendedLengthWidth = 2;
constexpr size_t kExtendedEntryHeaderSize = 15;  // where the text begins
static_assert(kExtendedNameOffset + kExtendedNameWidth == kExtendedLengthOffset);
static_assert(kExtendedLengthOffset + kExtendedLengthWidth == kExtendedEntryHeaderSize);

// The board drops every entry whose length is at least this (or negative)
// when it compacts the file: the longest text an entry keeps is one less.
constexpr int kDroppedExtendedLength = 10000;
constexpr size_t kLongestExtendedText = kDroppedExtendedLength - 1;
// The longest name an entry is given: room is left for its NUL.
constexpr size_t kLongestExtendedName = kExtendedNameWidth - 1;

}  // namespace kordelan

#endif  // BOARDDATA_EXTENDED_DESCRIPTION_FORMAT_H_
