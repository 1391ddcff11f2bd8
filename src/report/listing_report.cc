// The listing report's lines, built whole with named columns, and the block
// written for each area in the order its database file now holds.
#include "report/listing_report.h"

#include <charconv>
#include <iterator>

#include "hostfs/conditions.h"
#include "runtime/gathered_write_outs.h"
#include "runtime/records.h"
#include "runtime/text.h"

namespace kordelan {

namespace {

constexpr char kWritingReport[] = "Writing report... ";
constexpr char kFilesLabel[] = "Files: ";
constexpr size_t kTitleColumns = 45;
constexpr size_t kNameColumns = 13;
constexpr size_t kSizeColumns = 8;
constexpr size_t kDateColumns = 10;
constexpr size_t kDownloadsColumns = 5;
constexpr int kDateTail = 6;
constexpr int kDateHead = 2;
constexpr char kRotatedDateEnd = '/';  // the last byte of a date stored rotated
constexpr size_t kLongestNumber = 20;  // "-9223372036854775808"
constexpr size_t kHeadingLines = 5;    // the rules, the title and the column titles
// What a text field without its NUL gives, as every text of the board does.
constexpr int kFieldWithoutEnd = kIllegalFunctionCall;

struct ColumnTitle {
  const char* text;
  int column;  // from 1
};
constexpr ColumnTitle kColumnTitles[] = {
    {"[Filename]", 2}, {"[Size]", 16}, {"[Date]", 25}, {"[DL]", 33}, {"[Uploaded By]", 38},
};

constexpr size_t kFileColumnsWidth =
    kNameColumns + kSizeColumns + kDateColumns + kDownloadsColumns + 1;

// Appends a number right-aligned in `width` columns; a number too long for
// its column is shown whole and the line grows.
void AppendNumberColumn(std::string& line, int64_t value, size_t width) {
  char digits[kLongestNumber];
  const size_t length =
      static_cast<size_t>(std::to_chars(digits, std::end(digits), value).ptr - digits);
  if (length < width) line.append(width - length, kBlank);
  line.append(digits, length);
}

// Appends `text` left-aligned in `width` columns, cut to them.
void AppendLeftJustified(std::string& line, std::string_view text, size_t width) {
  const size_t length = std::min(text.size(), width);
  line.append(text.substr(0, length));
  line.append(width - length, kBlank);
}

// Appends `text` right-aligned in `width` columns; too long a text is cut on
// the right, as on the left.
void AppendRightJustified(std::string& line, std::string_view text, size_t width) {
  const size_t length = std::min(text.size(), width);
  line.append(width - length, kBlank);
  line.append(text.substr(0, length));
}

std::string RuleLine(unsigned char rule) { return RepeatText(kRuleWidth, rule); }

}  // namespace

std::string TitleLine(const std::string& title, int file_count) {
  return LeftJustify(title, kTitleColumns) + kFilesLabel + PictureText(file_count);
}

std::string ColumnTitleLine() {
  std::string line = BlankText(kRuleWidth);
  for (const ColumnTitle& title : kColumnTitles) {
    std::string text = title.text;
    OverwriteMiddle(line, title.column, static_cast<int>(text.size()), text);
  }
  return line;
}

bool IsRotatedWhenShown(std::string_view date) {
  return !date.empty() && date.back() == kRotatedDateEnd;
}

std::string ShownDate(const std::string& date) {
  if (!IsRotatedWhenShown(date)) return date;
  return RightPart(date, kDateTail) + LeftPart(date, kDateHead);
}

namespace {

// Appends the columns of `record` but its uploader to `line`: false, with
// `line` as it was, when its name or date has no end.
bool AppendFileColumns(const FileRecord& record, std::string* line) {
  std::string_view name;
  std::string_view date;
  if (!FieldTextView(&record[kFileNameOffset], kFileNameWidth, &name) ||
      !FieldTextView(&record[kUploadDateOffset], kUploadDateWidth, &date)) {
    return false;
  }
  AppendLeftJustified(*line, name, kNameColumns);
  AppendNumberColumn(*line, FileSize(record), kSizeColumns);
  std::string rotated;
  if (IsRotatedWhenShown(date)) {
    rotated = ShownDate(std::string(date));  // no longer the field's bytes
    date = rotated;
  }
  AppendRightJustified(*line, date, kDateColumns);
  AppendNumberColumn(*line, TimesDownloaded(record), kDownloadsColumns);
  *line += kBlank;
  return true;
}

}  // namespace

std::string FileColumns(const FileRecord& record) {
  std::string line;
  line.reserve(kFileColumnsWidth);
  if (!AppendFileColumns(record, &line)) RaiseUnrecoverable(kFieldWithoutEnd);
  return line;
}

namespace {

// Ends the piece that stands in `block->text` since the last one.
void EndPiece(ReportBlock* block, bool ends_line) {
  block->pieces.push_back({block->text.size(), ends_line});
}

// Adds a piece of `text` to `block`.
void AddPiece(ReportBlock* block, std::string_view text, bool ends_line) {
  block->text.append(text);
  EndPiece(block, ends_line);
}

}  // namespace

ReportBlock BuildReportBlock(const AreaRecord& area, const std::vector<FileRecord>& records) {
  ReportBlock block;
  block.pieces.reserve(kHeadingLines + 2 * records.size());
  block.text.reserve((kHeadingLines + records.size()) * kRuleWidth);
  AddPiece(&block, RuleLine(kDoubleRule), true);
  std::string_view title;
  if (!FieldTextView(&area[kTitleOffset], kTitleWidth, &title)) {
    block.failure = kFieldWithoutEnd;  // after the rule above it
    return block;
  }
  AddPiece(&block, TitleLine(std::string(title), static_cast<int>(records.size())), true);
  AddPiece(&block, RuleLine(kSingleRule), true);
  AddPiece(&block, ColumnTitleLine(), true);
  AddPiece(&block, RuleLine(kSingleRule), true);
  for (const FileRecord& entry : records) {
    if (!AppendFileColumns(entry, &block.text)) {
      block.failure = kFieldWithoutEnd;  // the line is not begun
      return block;
    }
    EndPiece(&block, false);
    std::string_view uploader;
    if (!FieldTextView(&entry[kUploaderOffset], kUploaderWidth, &uploader)) {
      block.failure = kFieldWithoutEnd;  // its columns stand
      return block;
    }
    AddPiece(&block, uploader, true);
  }
  return block;
}

void WriteReportBlock(RunContext& run, int report, const ReportBlock& block) {
  PrintMessage(run, kWritingReport);
  GatheredWriteOuts gathered(run.io, report);  // the block goes out in one write
  block.ForEachPiece([&](std::string_view text, bool ends_line) {
    if (ends_line) {
      ChannelWriteLine(run.io, report, text);
    } else {
      ChannelWrite(run.io, report, text);
    }
  });
  if (block.failure != 0) RaiseUnrecoverable(block.failure);
  gathered.WriteOut();
}

}  // namespace kordelan
