// Texts and numbers: the byte-string operations every message, sort key, file
// name and report line is built with. Texts are std::string holding the
// board's 8-bit bytes as stored: no locale, no code page, ASCII-only case.
// Every failure is unrecoverable and ends the run (RaiseUnrecoverable).
#ifndef RUNTIME_TEXT_H_
#define RUNTIME_TEXT_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kordelan {

constexpr size_t kMaxTextLength = 32767;
constexpr char kBlank = ' ';
extern const char kCrLf[];  // "\r\n"

// The field's bytes before its first NUL; 5 when the field holds no NUL.
std::string FieldText(const unsigned char* field, size_t width);
// The same bytes seen in place: false when the field holds no NUL, whose
// text FieldText refuses.
inline bool FieldTextView(const unsigned char* field, size_t width, std::string_view* text) {
  const void* end = width == 0 ? nullptr : std::memchr(field, '\0', width);
  if (end == nullptr) return false;
  const char* start = reinterpret_cast<const char*>(field);
  *text = std::string_view(start, static_cast<size_t>(static_cast<const char*>(end) - start));
  return true;
}
// All bytes of the field, NULs and blanks included.
std::string FieldAsText(const unsigned char* field, size_t width);

// Negative, zero or positive as a sorts before, equals or sorts after b:
// bytes as unsigned values, a prefix first. Inline: a sort makes some twenty
// of these for every key.
inline int CompareText(std::string_view a, std::string_view b) {
  size_t common = std::min(a.size(), b.size());
  if (common != 0) {
    int order = std::memcmp(a.data(), b.data(), common);  // unsigned bytes
    if (order != 0) return order < 0 ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Position (from 1) of the first occurrence of t in s, or 0. An empty s
// gives 0; an empty t in a non-empty s gives 1.
int FindText(const std::string& s, const std::string& t);
// True iff s holds t (FindText above 0).
bool ContainsText(const std::string& s, const std::string& t);

std::string LeftPart(const std::string& s, int count);   // 5 when count < 0
std::string RightPart(const std::string& s, int count);  // 5 when count < 0
// Replaces bytes of d from `start` with the first bytes of s (at most
// `count`, and never past the end of d); d keeps its length. 5 when
// start < 1, start > length of d, or count < 0.
void OverwriteMiddle(std::string& d, int start, int count, const std::string& s);
std::string TrimLeft(const std::string& s);         // leading blanks (0x20 only) removed
std::string TrimRight(const std::string& s);        // trailing blanks removed
std::string UpperText(const std::string& s);        // a-z to A-Z, every other byte as is
std::string LowerText(const std::string& s);        // A-Z to a-z, every other byte as is
std::string BlankText(int count);                   // 5 when count < 0
std::string RepeatText(int count, int byte_value);  // 5 when count < 0 or byte outside 0..255
// The parts one after the other; 5 when the result would exceed
// kMaxTextLength.
std::string JoinText(std::initializer_list<std::string_view> parts);
// A message from its template: `pattern` with each "{}" in turn replaced by
// the next of `values` (by nothing once they run out). A whole message is
// then one text in one place, found whole by grep. The result is bound by
// the limit JoinText keeps.
std::string FillIn(std::string_view pattern, std::initializer_list<std::string_view> values);

// s laid into a field of `width` bytes: left-aligned and blank-filled, or cut
// to its first `width` bytes.
std::string LeftJustify(const std::string& s, size_t width);
// Right-aligned behind blanks; a text longer than `width` keeps its first
// `width` bytes, exactly as LeftJustify.
std::string RightJustify(const std::string& s, size_t width);

// A blank (v >= 0) or "-", then the decimal digits of |v|.
std::string IntegerText(int64_t v);
// A number as the console's own lines show it: its digits, no blank before.
std::string DigitsText(int64_t v);
// DigitsText with a comma between each group of three digits: 31,337.
std::string GroupedDigitsText(int64_t v);
// The number text of a single-precision float: sign byte, 7 significant
// digits at most, plain or exponent form.
std::string FloatText(float x);
// v laid into the picture "###": three bytes right-aligned, or "%" and all
// digits when it does not fit.
std::string PictureText(int v);

}  // namespace kordelan

#endif  // RUNTIME_TEXT_H_
