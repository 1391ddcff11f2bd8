// Making a new record's description from the DIZ found in its archive: the
// choice of the description line, its box bytes, and the extended text of
// the lines after it.
#include "boarddata/upload_description.h"

#include <cstddef>
#include <optional>
#include <vector>

#include "boarddata/description_text.h"

namespace kordelan {

namespace {

constexpr unsigned char kFirstBoxByte = 0xB0;  // CP437 shades, box drawing and blocks
constexpr unsigned char kLastBoxByte = 0xDF;
constexpr unsigned char kFirstLetterByte = 0x41;  // the board's test for a letter: 'A' to 'z'
constexpr unsigned char kLastLetterByte = 0x7A;
constexpr char kFormFeed = '\x0c';
constexpr char kEndOfFileMark = '\x1a';
constexpr char kBlank = ' ';
constexpr size_t kControlShareDivisor = 10;  // more than 1 in this many control bytes: binary

bool IsBoxByte(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  return byte >= kFirstBoxByte && byte <= kLastBoxByte;
}

bool HasLetter(std::string_view line) {
  for (char c : line) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= kFirstLetterByte && byte <= kLastLetterByte) return true;
  }
  return false;
}

// A control byte that text does not hold.
bool IsStrayControl(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  if (byte >= 0x20) return false;
  return c != '\t' && c != '\r' && c != '\n' && c != kFormFeed && c != kEndOfFileMark &&
         c != '\x1b';
}

std::string WithoutBoxBytes(std::string_view line) {
  std::string text(line);
  for (char& c : text) {
    if (IsBoxByte(c)) c = kBlank;
  }
  return text;
}

std::string ExtendedLine(std::string_view line) {
  std::string text(line);
  for (char& c : text) {
    if (c == kFormFeed || c == kEndOfFileMark) c = kBlank;
  }
  return text;
}

std::optional<size_t> FirstLineNotBlank(const std::vector<std::string_view>& lines) {
  for (size_t at = 0; at < lines.size(); ++at) {
    if (!TrimBlanks(lines[at]).empty()) return at;
  }
  return std::nullopt;
}

}  // namespace

bool IsDizText(std::string_view bytes) {
  size_t stray = 0;
  for (char c : bytes) {
    if (c == '\0') return false;
    if (IsStrayControl(c)) ++stray;
  }
  return stray * kControlShareDivisor <= bytes.size();
}

UploadDescription DescribeDiz(std::string_view diz) {
  UploadDescription made;
  if (!IsDizText(diz)) {
    made.outcome = DizOutcome::NotText;
    made.reason = kDizNotText;
    return made;
  }
  const std::vector<std::string_view> lines = SplitLines(diz);
  const std::optional<size_t> first = FirstLineNotBlank(lines);
  if (!first) {
    made.reason = kDizHoldsNoText;
    return made;
  }
  // The description line, and the line the extended text starts after.
  std::string line = WithoutBoxBytes(lines[*first]);
  size_t taken = *first;
  if (!HasLetter(line)) {
    for (size_t next = *first + 1; next < lines.size(); ++next) {
      if (HasLetter(lines[next])) {
        line.assign(lines[next]);
        taken = next;
        break;
      }
    }
  }
  made.outcome = DizOutcome::Described;
  made.description = DescriptionText(line);
  ExtendedText extended;
  for (size_t at = taken + 1; at < lines.size() && extended.AddLine(ExtendedLine(lines[at]));
       ++at) {
  }
  made.extended = extended.text();
  return made;
}

}  // namespace kordelan
