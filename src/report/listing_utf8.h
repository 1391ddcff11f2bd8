// The listing as UTF-8 text: the report's lines, converted from code page
// 437, each ended by LF.
#ifndef REPORT_LISTING_UTF8_H_
#define REPORT_LISTING_UTF8_H_

#include <string>

#include "report/listing_format.h"

namespace kordelan {

// The area's block as BuildReportBlock builds it, each line in UTF-8
// (Utf8FromCp437) and ended by LF in place of CR LF.
std::string Utf8AreaPart(const ListingArea& area);

// The writer: no opening, separator or closing, the parts back to back.
extern const ListingWriter kUtf8Writer;

}  // namespace kordelan

#endif  // REPORT_LISTING_UTF8_H_
