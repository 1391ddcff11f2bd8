// The rule of a text line, shared by every reader of the board's text files:
// NULs are invisible, nothing after a Ctrl-Z is read, CR or CR LF ends a line,
// and an LF that does not follow a CR stays in the text (a CR right after
// such a lone LF stays too).
#ifndef RUNTIME_LINE_RULE_H_
#define RUNTIME_LINE_RULE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/text.h"

namespace kordelan {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kNul = '\0';
constexpr char kCtrlZ = 0x1A;

// Takes one line from a source of kept bytes: `peek(&byte)` makes the next
// kept byte available (false at the end), `advance()` consumes it. Appends
// the line's text without its line end to `text`; false iff the text grew
// beyond kMaxTextLength (the line is then left half taken). With
// `lf_ends_lines` (a file written on Linux), an LF ends a line too.
template <typename Peek, typename Advance>
bool TakeLineText(Peek peek, Advance advance, std::string* text, bool lf_ends_lines = false) {
  char byte;
  bool after_lone_lf = false;  // the last kept byte of this line is a lone LF
  while (peek(&byte)) {
    advance();
    if (byte == kLf && lf_ends_lines) return true;
    if (byte == kCr && !after_lone_lf) {
      if (peek(&byte) && byte == kLf) advance();
      return true;
    }
    after_lone_lf = byte == kLf;
    *text += byte;
    if (text->size() > kMaxTextLength) return false;
  }
  return true;
}

// Line `n` (from 1) of a text file's whole content `bytes`, by the rule
// above; none when the file has fewer lines or a line is too long.
std::optional<std::string> LineOfText(std::string_view bytes, int n);

}  // namespace kordelan

#endif  // RUNTIME_LINE_RULE_H_
