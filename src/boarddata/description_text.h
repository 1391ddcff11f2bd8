// The texts a new file record takes its description from: the lines of a
// text in any of the line ends, the description's trim and cut, and the
// extended text, built line by line within what the board's .ext file holds.
#ifndef BOARDDATA_DESCRIPTION_TEXT_H_
#define BOARDDATA_DESCRIPTION_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kordelan {

// The most bytes of a record's description: the board cuts it to this,
// within its field of kDescriptionWidth.
constexpr size_t kDescriptionLength = 55;
// The most bytes of an extended text: the board drops an .ext entry longer.
constexpr size_t kExtendedTextLimit = 9999;
constexpr char kExtendedLineEnd = '\n';

// The lines of `text`, without their ends: CR LF, LF and CR each end a line;
// a last line without an end counts, an end at the very end starts none.
std::vector<std::string_view> SplitLines(std::string_view text);

// `text` without the blanks and TABs at either end.
std::string_view TrimBlanks(std::string_view text);

// `text` trimmed and cut to kDescriptionLength bytes.
std::string DescriptionText(std::string_view text);

// An extended text as its lines are added: each line followed by LF, never
// more than kExtendedTextLimit bytes in all.
class ExtendedText {
 public:
  // Adds `line` and its end when they fit whole; true iff they did. Once a
  // line does not fit, the text is full: that line and every later one are
  // left out, except a first line, which is cut so that it and its end fill
  // the limit.
  bool AddLine(std::string_view line);
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  bool full_ = false;
};

}  // namespace kordelan

#endif  // BOARDDATA_DESCRIPTION_TEXT_H_
