// Layout of the FILES.BBS lines the program writes (and reads back): one
// line per file, its name, size and upload date in fixed columns before its
// description; its extended description on continuation lines; comment
// lines that importers skip. Columns are counted from 1.
#ifndef BOARDDATA_FILES_BBS_FORMAT_H_
#define BOARDDATA_FILES_BBS_FORMAT_H_

#include <cstddef>

namespace kordelan {

// A file line: the name in 12, a blank, the size right-aligned in 9, a
// blank, the date MM/DD/YY in 8, a blank, then the description from column
// 33.
constexpr size_t kFilesBbsNameColumns = 12;
constexpr size_t kFilesBbsSizeColumns = 9;
constexpr size_t kFilesBbsDateColumns = 8;
constexpr size_t kFilesBbsDescriptionColumn = 33;
static_assert(kFilesBbsNameColumns + 1 + kFilesBbsSizeColumns + 1 + kFilesBbsDateColumns + 1 + 1 ==
              kFilesBbsDescriptionColumn);
// A continuation line: blanks, the mark in column 32, the text from 33.
constexpr size_t kFilesBbsContinuationBlanks = 31;
constexpr char kFilesBbsContinuationMark = '|';
static_assert(kFilesBbsContinuationBlanks + 1 + 1 == kFilesBbsDescriptionColumn);
// A line that importers skip; an area's title line is one.
constexpr char kFilesBbsCommentStart[] = "; ";

}  // namespace kordelan

#endif  // BOARDDATA_FILES_BBS_FORMAT_H_
