// The description and extended text of an upload, made from its FILE_ID.DIZ
// (or DESC.SDI) as the board's own upload makes them when it takes the
// description from the DIZ: code page 437 bytes kept as they are.
#ifndef BOARDDATA_UPLOAD_DESCRIPTION_H_
#define BOARDDATA_UPLOAD_DESCRIPTION_H_

#include <string>
#include <string_view>

namespace kordelan {

enum class DizOutcome {
  Described,  // `description` (perhaps empty, for a DIZ of box lines only) and `extended`
  NoText,     // the DIZ holds no line but blanks
  NotText,    // the DIZ is binary bytes, not text
};

struct UploadDescription {
  DizOutcome outcome = DizOutcome::NoText;
  std::string description;  // at most kDescriptionLength bytes
  std::string extended;     // lines each ended by LF, at most kExtendedTextLimit bytes
  const char* reason = "";  // why there is no description, for the outcomes but Described
};

constexpr char kDizHoldsNoText[] = "it holds no text";
constexpr char kDizNotText[] = "it holds binary bytes, not text";

// The description of `diz`: its first line that is not blank, its shade and
// box bytes (0xB0-0xDF) as blanks, unless it holds no letter (no byte in
// 0x41-0x7A), when the first later line with one is taken as it is (and when
// none has one, the first line stays); trimmed and cut to 55. Every line after it, 0x0C and 0x1A as
// blanks, is the extended text.
UploadDescription DescribeDiz(std::string_view diz);

// True iff `bytes` is text: no NUL, and at most one byte in ten a control
// byte other than TAB, CR, LF, FF, Ctrl-Z and ESC.
bool IsDizText(std::string_view bytes);

}  // namespace kordelan

#endif  // BOARDDATA_UPLOAD_DESCRIPTION_H_
