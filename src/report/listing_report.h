// The listing report: one block per processed area, a five-line header and
// one line per file record, appended to the report file.
#ifndef REPORT_LISTING_REPORT_H_
#define REPORT_LISTING_REPORT_H_

#include <string>
#include <string_view>
#include <vector>

#include "boarddata/board_records.h"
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

// An area's block, built in memory before any of it is written: each piece
// written with or without a line end, as far as the records could be shown,
// and the condition of the field that stopped it (0 when it is whole). A
// field without its end stops the block where a line by line writer would
// have stopped: the pieces before it stand.
struct ReportBlock {
  std::string text;  // the pieces back to back
  struct Piece {
    size_t end;  // where the piece ends in `text`
    bool ends_line;
  };
  std::vector<Piece> pieces;
  int failure = 0;

  // Calls `visit(text, ends_line)` for each piece in order.
  template <typename Visit>
  void ForEachPiece(Visit&& visit) const {
    size_t start = 0;
    for (const Piece& piece : pieces) {
      visit(std::string_view(text).substr(start, piece.end - start), piece.ends_line);
      start = piece.end;
    }
  }
};

// The block of `records` (the area's file records as its file holds them),
// titled from `area`. Writes nothing and raises nothing.
ReportBlock BuildReportBlock(const AreaRecord& area, const std::vector<FileRecord>& records);

// Prints "Writing report... ", appends the pieces of `block` to the report
// channel in one write, and then raises the block's failure, if it has one.
void WriteReportBlock(RunContext& run, int report, const ReportBlock& block);

}  // namespace kordelan

#endif  // REPORT_LISTING_REPORT_H_
