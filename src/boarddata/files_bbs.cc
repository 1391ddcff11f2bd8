// Reading a FILES.BBS: its file lines, their continuation lines, and the
// comments and empty lines between them; the size and date columns that the
// program's own writer puts before each description are passed over.
#include "boarddata/files_bbs.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "boarddata/description_text.h"
#include "boarddata/files_bbs_format.h"
#include "hostfs/dos_names.h"

namespace kordelan {

namespace {

constexpr char kEndOfFileMark = '\x1a';
constexpr char kContinuationMark = '|';
constexpr char kCommentMark = ';';
constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kDatePicture = "99/99/99";  // MM/DD/YY: '9' a digit, '/' itself

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// True iff `c` can begin a DOS file name.
bool BeginsName(char c) { return IsDosNameByte(c) && !IsBlank(c) && c != '.'; }

std::string_view SkipBlanks(std::string_view text) {
  const size_t at = text.find_first_not_of(kBlanks);
  return at == std::string_view::npos ? std::string_view() : text.substr(at);
}

// The text after a leading run of digits and the blanks after it, or none.
// (A date can follow only after a blank: it begins with a digit.)
std::optional<std::string_view> AfterSize(std::string_view text) {
  size_t digits = 0;
  while (digits < text.size() && IsDigit(text[digits])) ++digits;
  if (digits == 0) return std::nullopt;
  return SkipBlanks(text.substr(digits));
}

// The text after a leading MM/DD/YY date that ends at a blank or the line's
// end, or none.
std::optional<std::string_view> AfterDate(std::string_view text) {
  if (text.size() < kDatePicture.size()) return std::nullopt;
  for (size_t at = 0; at < kDatePicture.size(); ++at) {
    const bool digit = kDatePicture[at] == '9';
    if (digit ? !IsDigit(text[at]) : text[at] != kDatePicture[at]) return std::nullopt;
  }
  if (text.size() > kDatePicture.size() && !IsBlank(text[kDatePicture.size()])) {
    return std::nullopt;
  }
  return text.substr(kDatePicture.size());
}

// The description of a line in the columns the program writes (a size of
// at most 9 digits right-aligned in its column, then a date or none), or
// none for a line in any other form.
std::optional<std::string_view> DescriptionInColumns(std::string_view line) {
  constexpr size_t kSizeStart = kFilesBbsNameColumns + 1;
  constexpr size_t kDateStart = kSizeStart + kFilesBbsSizeColumns + 1;
  constexpr size_t kDescriptionStart = kFilesBbsDescriptionColumn - 1;
  if (line.size() < kDescriptionStart || !IsBlank(line[kSizeStart - 1]) ||
      !IsBlank(line[kDateStart - 1]) || !IsBlank(line[kDescriptionStart - 1])) {
    return std::nullopt;
  }
  const std::string_view size = line.substr(kSizeStart, kFilesBbsSizeColumns);
  const size_t digits = size.find_first_not_of(kBlanks);
  if (digits == std::string_view::npos ||
      !std::all_of(size.begin() + digits, size.end(), IsDigit)) {
    return std::nullopt;
  }
  const std::string_view date = line.substr(kDateStart, kFilesBbsDateColumns);
  if (!SkipBlanks(date).empty() && !AfterDate(date)) return std::nullopt;
  return line.substr(kDescriptionStart);
}

// The description part of the text after a file's name: without a leading
// size and date when both are there.
std::string_view DescriptionPart(std::string_view after_name) {
  std::string_view text = SkipBlanks(after_name);
  if (std::optional<std::string_view> after_size = AfterSize(text)) {
    if (std::optional<std::string_view> after_date = AfterDate(*after_size)) return *after_date;
  }
  return text;
}

// A continuation line's text: without its leading blanks and one "|".
std::string_view ContinuedText(std::string_view line) {
  std::string_view text = SkipBlanks(line);
  if (!text.empty() && text.front() == kContinuationMark) text.remove_prefix(1);
  return text;
}

std::string FoldedName(std::string_view name) { return DosCapitals(name); }

}  // namespace

FilesBbs::FilesBbs(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find(kEndOfFileMark));
  // The entry that continuation lines go to; none after an empty or comment
  // line, or under a name listed before.
  constexpr size_t kNoEntry = static_cast<size_t>(-1);
  size_t current = kNoEntry;
  ExtendedText extended;
  auto close_current = [&] {
    if (current != kNoEntry) entries_[current].extended = extended.text();
    current = kNoEntry;
    extended = ExtendedText();
  };
  for (std::string_view line : SplitLines(bytes)) {
    if (!line.empty() && (IsBlank(line.front()) || line.front() == kContinuationMark)) {
      if (current != kNoEntry) extended.AddLine(ContinuedText(line));
      continue;
    }
    close_current();
    if (line.empty() || line.front() == kCommentMark || !BeginsName(line.front())) continue;
    const size_t name_end = std::min(line.find_first_of(kBlanks), line.size());
    FilesBbsEntry entry;
    entry.name.assign(line.substr(0, name_end));
    const std::optional<std::string_view> in_columns = DescriptionInColumns(line);
    entry.description =
        DescriptionText(in_columns ? *in_columns : DescriptionPart(line.substr(name_end)));
    if (!by_name_.emplace(FoldedName(entry.name), entries_.size()).second) continue;
    current = entries_.size();
    entries_.push_back(std::move(entry));
  }
  close_current();
}

const FilesBbsEntry* FilesBbs::Find(std::string_view name) const {
  auto found = by_name_.find(FoldedName(name));
  return found == by_name_.end() ? nullptr : &entries_[found->second];
}

}  // namespace kordelan
