// An area's extended descriptions (extended_description_format.h) as a
// sequence of entries in memory: decoded from the file's bytes, searched,
// changed and encoded again. Pure: no host file is read or written here.
#ifndef BOARDDATA_EXTENDED_DESCRIPTIONS_H_
#define BOARDDATA_EXTENDED_DESCRIPTIONS_H_

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kordelan {

struct ExtendedDescription {
  std::string name;  // the aligned name up to its first NUL ("ZED     .TXT")
  std::string text;  // the raw text
};

struct ExtendedDescriptions {
  std::vector<ExtendedDescription> entries;  // in the file's order
  // Where the reading stopped: the file's length, unless its last entry is
  // torn or an entry's length is negative (where it ends is then unknown);
  // the bytes from here on are no entry.
  size_t read_length = 0;
  // The entries passed over for a length the board drops (10000 or more).
  int dropped = 0;
};

// The entries of the file `bytes`. A torn last entry, or a length that runs
// past the end, ends the reading; an entry whose length the board drops is
// passed over. Never fails.
ExtendedDescriptions DecodeExtendedDescriptions(std::string_view bytes);

// The bytes of a file that holds `descriptions.entries`, in order, each name
// NUL padded to its field.
std::string EncodeExtendedDescriptions(const ExtendedDescriptions& descriptions);

// The first entry of the aligned name `name`, matched byte for byte as the
// board matches it; nullptr when there is none.
const ExtendedDescription* FindExtendedDescription(const ExtendedDescriptions& descriptions,
                                                   std::string_view name);

// Removes every entry whose name is one of `names`; the number removed.
size_t DropExtendedDescriptions(ExtendedDescriptions* descriptions,
                                const std::set<std::string>& names);

// Gives the aligned name `name` the entry `text`: the first entry of that
// name takes it and any later ones go, or a new entry is added at the end,
// so that the name has exactly one. False, with nothing changed, when the
// name is empty, longer than 12 bytes or holds a NUL, or the text is
// longer than 9,999 bytes.
bool PutExtendedDescription(ExtendedDescriptions* descriptions, const std::string& name,
                            const std::string& text);

}  // namespace kordelan

#endif  // BOARDDATA_EXTENDED_DESCRIPTIONS_H_
