// The listing report's lines, built whole with named columns, and the block
// written for each area in the order its database file now holds.
#include "report/listing_report.h"

#include <charconv>
#include <iterator>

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

// The text of a field of `record` seen in place; a field without its NUL
// goes through FieldText into `refused`, which refuses it as ever.
std::string_view FieldShown(const FileRecord& record, size_t offset, size_t width,
                            std::string* refused) {
  std::string_view text;
  if (FieldTextView(&record[offset], width, &text)) return text;
  *refused = FieldText(&record[offset], width);
  return *refused;
}

// Appends what FileColumns gives for `record` to `line`.
void AppendFileColumns(const FileRecord& record, std::string* line) {
  std::string refused;
  AppendLeftJustified(*line, FieldShown(record, kFileNameOffset, kFileNameWidth, &refused),
                      kNameColumns);
  AppendNumberColumn(*line, FileSize(record), kSizeColumns);
  std::string_view date = FieldShown(record, kUploadDateOffset, kUploadDateWidth, &refused);
  if (IsRotatedWhenShown(date)) {
    refused = ShownDate(std::string(date));  // no longer the field's bytes
    date = refused;
  }
  AppendRightJustified(*line, date, kDateColumns);
  AppendNumberColumn(*line, TimesDownloaded(record), kDownloadsColumns);
  *line += kBlank;
}

}  // namespace

std::string FileColumns(const FileRecord& record) {
  std::string line;
  line.reserve(kFileColumnsWidth);
  AppendFileColumns(record, &line);
  return line;
}

namespace {

// The five lines that open an area's block.
std::vector<std::string> HeadingLines(const AreaRecord& area, int file_count) {
  return {RuleLine(kDoubleRule), TitleLine(AreaTitle(area), file_count), RuleLine(kSingleRule),
          ColumnTitleLine(), RuleLine(kSingleRule)};
}

}  // namespace

void WriteReport(RunContext& run, int report, const AreaRecord& area, FileDatabase& database,
                 bool reread_records) {
  PrintMessage(run, kWritingReport);
  GatheredWriteOuts gathered(run.io, report);  // the block goes out in one write
  // Line by line: a title without its NUL ends the run after the rule above it.
  ChannelWriteLine(run.io, report, RuleLine(kDoubleRule));
  ChannelWriteLine(run.io, report, TitleLine(AreaTitle(area), database.file_count));
  ChannelWriteLine(run.io, report, RuleLine(kSingleRule));
  ChannelWriteLine(run.io, report, ColumnTitleLine());
  ChannelWriteLine(run.io, report, RuleLine(kSingleRule));
  std::string columns;  // one line's columns, its room kept from line to line
  columns.reserve(kFileColumnsWidth);
  std::string refused_uploader;
  for (int k = 1; k <= database.file_count; ++k) {
    FileRecord& entry = database.file_table[k - 1];
    if (reread_records) {
      // After a size update the channel is closed: the read fails (52) and
      // the entry, which the update left equal to the file, is shown.
      ReadRecord(run.io, database.database_channel, k + kDatabaseHeaderRecords, entry.data(),
                 kFileRecordSize);
    }
    columns.clear();
    AppendFileColumns(entry, &columns);
    ChannelWrite(run.io, report, columns);
    ChannelWriteLine(run.io, report,
                     FieldShown(entry, kUploaderOffset, kUploaderWidth, &refused_uploader));
  }
  gathered.WriteOut();
}

ReportBlock BuildReportBlock(const AreaRecord& area, const std::vector<FileRecord>& records) {
  ReportBlock block;
  for (std::string& line : HeadingLines(area, static_cast<int>(records.size()))) {
    block.push_back({std::move(line), true});
  }
  for (const FileRecord& entry : records) {
    block.push_back({FileColumns(entry), false});
    block.push_back({Uploader(entry), true});
  }
  return block;
}

void WriteReportBlock(RunContext& run, int report, const ReportBlock& block) {
  PrintMessage(run, kWritingReport);
  GatheredWriteOuts gathered(run.io, report);
  for (const ReportPiece& piece : block) {
    if (piece.ends_line) {
      ChannelWriteLine(run.io, report, piece.text);
    } else {
      ChannelWrite(run.io, report, piece.text);
    }
  }
  gathered.WriteOut();
}

}  // namespace kordelan
