// The listing report: one block per processed area, a five-line header and
// one line per file record, appended to the report file.
#ifndef REPORT_LISTING_REPORT_H_
#define REPORT_LISTING_REPORT_H_

#include <string>
#include <string_view>
#include <vector>

#include "boarddata/board_records.h"
#include "boarddata/file_database.h"
#include "runtime/run_context.h"

namespace kordelan {

constexpr size_t kRuleWidth = 78;
constexpr unsigned char kDoubleRule = 0xCD;
constexpr unsigned char kSingleRule = 0xC4;

// The area title line: the title in 45 columns, "Files: ", the count in "###".
std::string TitleLine(const std::string& title, int file_count);
// The 78-byte column-title line.
std::string ColumnTitleLine();
// The four columns and the blank of column 37 for `record`, without the
// uploader: name, size, date, download count.
std::string FileColumns(const FileRecord& record);
// An upload date as shown: a text ending in "/" is rotated, its last six
// bytes before its first two.
std::string ShownDate(const std::string& date);
// True iff ShownDate rotates `date`: it is shown otherwise than stored.
bool IsRotatedWhenShown(std::string_view date);

// Appends the block of the loaded database, titled from `area`, to the
// report channel `report`. With `reread_records` (the file was sorted since it was
// loaded), each record is first read afresh from its place.
void WriteReport(RunContext& run, int report, const AreaRecord& area, FileDatabase& database,
                 bool reread_records);

// An area's block built whole before any of it is written: each piece is
// written as WriteReport writes it, with or without a line end.
struct ReportPiece {
  std::string text;
  bool ends_line;
};
using ReportBlock = std::vector<ReportPiece>;

// The block of `records` (the area's file records as they stand), titled
// from `area`: the same bytes WriteReport writes for them. Writes nothing.
ReportBlock BuildReportBlock(const AreaRecord& area, const std::vector<FileRecord>& records);

// Prints "Writing report... " and appends `block` to the report channel.
void WriteReportBlock(RunContext& run, int report, const ReportBlock& block);

}  // namespace kordelan

#endif  // REPORT_LISTING_REPORT_H_
