// Decoding and encoding an area's extended descriptions, and the changes
// made to them in memory: one entry per name after a change, as the board
// itself keeps them when it replaces one.
#include "boarddata/extended_descriptions.h"

#include <algorithm>
#include <cstring>

#include "boarddata/board_records.h"
#include "boarddata/extended_description_format.h"

namespace kordelan {

namespace {

// The name field at the start of `entry`: its text up to the first NUL, or
// all of it when it holds none.
std::string NameField(std::string_view entry) {
  const std::string_view field = entry.substr(kExtendedNameOffset, kExtendedNameWidth);
  return std::string(field.substr(0, field.find('\0')));
}

// The signed length field of the entry at the start of `entry`.
int EntryLength(std::string_view entry) {
  return ReadInt16(reinterpret_cast<const unsigned char*>(entry.data()) + kExtendedLengthOffset);
}

}  // namespace

ExtendedDescriptions DecodeExtendedDescriptions(std::string_view bytes) {
  ExtendedDescriptions descriptions;
  size_t offset = 0;
  while (offset < bytes.size()) {
    const std::string_view rest = bytes.substr(offset);
    if (rest.size() < kExtendedEntryHeaderSize) break;  // a torn header
    const int length = EntryLength(rest);
    if (length < 0) break;  // where the entry ends is unknown
    const size_t text_length = static_cast<size_t>(length);
    if (rest.size() - kExtendedEntryHeaderSize < text_length) break;  // a torn text
    if (length >= kDroppedExtendedLength) {
      ++descriptions.dropped;
    } else {
      descriptions.entries.push_back(
          {NameField(rest), std::string(rest.substr(kExtendedEntryHeaderSize, text_length))});
    }
    offset += kExtendedEntryHeaderSize + text_length;
  }
  descriptions.read_length = offset;
  return descriptions;
}

std::string EncodeExtendedDescriptions(const ExtendedDescriptions& descriptions) {
  std::string bytes;
  for (const ExtendedDescription& entry : descriptions.entries) {
    unsigned char header[kExtendedEntryHeaderSize] = {};
    std::memcpy(header + kExtendedNameOffset, entry.name.data(),
                std::min(entry.name.size(), kExtendedNameWidth));
    WriteInt16(header + kExtendedLengthOffset, static_cast<int16_t>(entry.text.size()));
    bytes.append(reinterpret_cast<const char*>(header), sizeof header);
    bytes += entry.text;
  }
  return bytes;
}

const ExtendedDescription* FindExtendedDescription(const ExtendedDescriptions& descriptions,
                                                   std::string_view name) {
  for (const ExtendedDescription& entry : descriptions.entries) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

size_t DropExtendedDescriptions(ExtendedDescriptions* descriptions,
                                const std::set<std::string>& names) {
  std::vector<ExtendedDescription>& entries = descriptions->entries;
  const size_t before = entries.size();
  entries.erase(std::remove_if(
                    entries.begin(), entries.end(),
                    [&](const ExtendedDescription& entry) { return names.count(entry.name) != 0; }),
                entries.end());
  return before - entries.size();
}

bool PutExtendedDescription(ExtendedDescriptions* descriptions, const std::string& name,
                            const std::string& text) {
  if (name.empty() || name.size() > kLongestExtendedName || name.find('\0') != std::string::npos ||
      text.size() > kLongestExtendedText) {
    return false;
  }
  std::vector<ExtendedDescription>& entries = descriptions->entries;
  auto first = std::find_if(entries.begin(), entries.end(),
                            [&](const ExtendedDescription& entry) { return entry.name == name; });
  if (first == entries.end()) {
    entries.push_back({name, text});
    return true;
  }
  first->text = text;
  entries.erase(
      std::remove_if(first + 1, entries.end(),
                     [&](const ExtendedDescription& entry) { return entry.name == name; }),
      entries.end());
  return true;
}

}  // namespace kordelan
