// The listing as one self-contained HTML5 page in UTF-8: a heading and a
// table per area, no script and no outside file, readable on a phone (the
// table scrolls sideways in its wrapper) and on a desktop.
#ifndef REPORT_LISTING_HTML_H_
#define REPORT_LISTING_HTML_H_

#include <string>

#include "report/listing_format.h"

namespace kordelan {

// A code-page-437 text as HTML text: converted to UTF-8 (Utf8FromCp437),
// "&", "<", ">" and '"' as character references, and each control byte
// (below 0x20, and 0x7F), which a page may not hold, as its picture from
// U+2400 on.
std::string HtmlText(const std::string& cp437);

// The area's section: its title and file count in a heading, then a table
// of its files with the text report's columns and the description.
std::string HtmlAreaPart(const ListingArea& area);

// The writer: the page's head and heading, the sections, the page's end.
extern const ListingWriter kHtmlWriter;

}  // namespace kordelan

#endif  // REPORT_LISTING_HTML_H_
