// Lines of a text file held whole in memory, by the same rule as a channel's
// ReadLine.
#include "runtime/line_rule.h"

namespace kordelan {

namespace {

// The kept bytes of a file's content: NULs skipped, the end at a Ctrl-Z.
class KeptBytes {
 public:
  explicit KeptBytes(std::string_view bytes) : bytes_(bytes) {}

  bool Peek(char* byte) {
    while (position_ < bytes_.size() && bytes_[position_] == kNul) ++position_;
    if (position_ == bytes_.size() || bytes_[position_] == kCtrlZ) return false;
    *byte = bytes_[position_];
    return true;
  }
  void Advance() { ++position_; }

 private:
  std::string_view bytes_;
  size_t position_ = 0;
};

}  // namespace

std::optional<std::string> LineOfText(std::string_view bytes, int n) {
  KeptBytes source(bytes);
  auto peek = [&](char* byte) { return source.Peek(byte); };
  auto advance = [&] { source.Advance(); };
  std::string text;
  for (int line = 1; line <= n; ++line) {
    char byte;
    if (!peek(&byte)) return std::nullopt;  // past the end of the file
    text.clear();
    if (!TakeLineText(peek, advance, &text)) return std::nullopt;
  }
  return text;
}

}  // namespace kordelan
