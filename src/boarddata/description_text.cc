// Line splitting, the description's trim and cut, and the bounded extended
// text that both the archive descriptions and FILES.BBS use.
#include "boarddata/description_text.h"

namespace kordelan {

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr std::string_view kBlanks = " \t";

}  // namespace

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    const bool pair =
        text[end] == kCarriageReturn && end + 1 < text.size() && text[end + 1] == kLineFeed;
    start = end + (pair ? 2 : 1);
  }
  return lines;
}

std::string_view TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

std::string DescriptionText(std::string_view text) {
  return std::string(TrimBlanks(text).substr(0, kDescriptionLength));
}

bool ExtendedText::AddLine(std::string_view line) {
  if (full_) return false;
  const size_t room = kExtendedTextLimit - text_.size();
  if (line.size() + 1 > room) {
    full_ = true;
    if (!text_.empty()) return false;
    line = line.substr(0, room - 1);  // no line end lies within the limit
  }
  text_.append(line);
  text_ += kExtendedLineEnd;
  return !full_;
}

}  // namespace kordelan
