// The listing as FILES.BBS lines, as other packages import them: one line
// per file (name, size, upload date, description in fixed columns), its
// extended description on continuation lines, each area after an empty
// line and a comment line of its title. Code page 437 as stored, CR LF.
#ifndef REPORT_LISTING_FILESBBS_H_
#define REPORT_LISTING_FILESBBS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "boarddata/board_records.h"
#include "boarddata/files_bbs_format.h"
#include "report/listing_format.h"

namespace kordelan {

// The record's name without its padding: "ZED     .TXT" as "ZED.TXT",
// "README  .   " as "README".
std::string FilesBbsName(const FileRecord& record);

// The file line of `record`, without its line end. A size too long for its
// column is shown whole and moves the rest of the line right.
std::string FilesBbsFileLine(const FileRecord& record);

// The continuation lines of an extended description's `text`, without line
// ends: one per line of the text (split on LF, every CR dropped), a last
// LF ending the last line rather than beginning an empty one.
std::vector<std::string> FilesBbsContinuationLines(const std::string& text);

// The area's part: an empty line, the comment line of its title, then each
// record's file line and its continuation lines, each line ended by CR LF.
std::string FilesBbsAreaPart(const ListingArea& area);

// The writer: no opening, separator or closing, the parts back to back.
extern const ListingWriter kFilesBbsWriter;

}  // namespace kordelan

#endif  // REPORT_LISTING_FILESBBS_H_
