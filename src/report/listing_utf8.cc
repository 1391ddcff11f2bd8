// The UTF-8 listing: the text report's block for an area, built as the text
// report builds it, then converted line by line.
#include "report/listing_utf8.h"

#include "hostfs/conditions.h"
#include "report/listing_report.h"
#include "runtime/code_page.h"

namespace kordelan {

namespace {

constexpr char kLineEnd = '\n';

std::string NoText() { return ""; }

// No opening either: the text report names nothing.
std::string NoOpening(const ListingTitle&) { return ""; }

}  // namespace

std::string Utf8AreaPart(const ListingArea& area) {
  std::string line;
  std::string part;
  const ReportBlock block = BuildReportBlock(area.area, area.records);
  if (block.failure != 0) RaiseUnrecoverable(block.failure);  // a part is whole or none
  block.ForEachPiece([&](std::string_view text, bool ends_line) {
    line += text;
    if (!ends_line) return;
    part += Utf8FromCp437(line);
    part += kLineEnd;
    line.clear();
  });
  return part;
}

const ListingWriter kUtf8Writer = {NoOpening, Utf8AreaPart, NoText, NoText};

}  // namespace kordelan
