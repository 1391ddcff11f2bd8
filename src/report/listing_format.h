// The formats a listing can be written in besides the code-page-437 text
// report, and what each format's writer gives: the document's opening, one
// part per area and its closing, each a whole text to be written at once.
#ifndef REPORT_LISTING_FORMAT_H_
#define REPORT_LISTING_FORMAT_H_

#include <optional>
#include <string>
#include <vector>

#include "boarddata/board_records.h"
#include "boarddata/extended_descriptions.h"

namespace kordelan {

enum class ListingFormat {
  Cp437,     // the text report, byte for byte as the board shows it
  Utf8,      // the same lines in UTF-8, each ended by LF
  Html,      // one HTML5 page, a table per area
  Json,      // one JSON document, an array of areas
  FilesBbs,  // FILES.BBS lines for other packages to import, code page 437, CR LF
};

// The format named `name` (cp437, utf8, html, json, filesbbs, in any case),
// or none.
std::optional<ListingFormat> FindListingFormat(const std::string& name);

// What a listing shows of one area: its record from DIRS.DAT and its file
// records in the order its .DIR holds them. `found`, when the size update
// looked the files up, holds for each record whether its file was found;
// `extended`, when the format shows them, the area's extended descriptions.
struct ListingArea {
  const AreaRecord& area;
  const std::vector<FileRecord>& records;
  const std::vector<bool>* found = nullptr;
  const ExtendedDescriptions* extended = nullptr;
};

// What a document's opening names: the board and the day of the run.
struct ListingTitle {
  std::string board_name;  // UTF-8; "" for none
  std::string date;        // YYYY-MM-DD, the run's local date
};

// A format's writer. The document is its opening, the areas' parts with
// the separator between each two, then its closing: always whole, however
// many areas it holds.
struct ListingWriter {
  std::string (*opening)(const ListingTitle& title);
  std::string (*area_part)(const ListingArea& area);
  std::string (*separator)();
  std::string (*closing)();
};

// The writer of `format`; the text report (Cp437) has none and is written
// as the text report's blocks (listing_report.h).
const ListingWriter* WriterFor(ListingFormat format);

}  // namespace kordelan

#endif  // REPORT_LISTING_FORMAT_H_
