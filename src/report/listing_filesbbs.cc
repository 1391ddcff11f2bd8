// The FILES.BBS listing: each line built whole from its record and the
// area's extended descriptions, in the columns its header names.
#include "report/listing_filesbbs.h"

#include "boarddata/extended_descriptions.h"
#include "report/listing_report.h"
#include "runtime/text.h"

namespace kordelan {

namespace {

constexpr char kExtensionDot = '.';
constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';

std::string NoText() { return ""; }
std::string NoOpening(const ListingTitle&) { return ""; }

// Appends `line` and its CR LF to `part`.
void AppendLine(std::string* part, const std::string& line) {
  *part += line;
  *part += kCrLf;
}

}  // namespace

std::string FilesBbsName(const FileRecord& record) {
  const std::string stored = FileName(record);
  // The first dot splits the name, so a later dot stays in the extension: A.B.C gives base A and
  // extension B.C.
  const size_t dot = stored.find(kExtensionDot);
  if (dot == std::string::npos) return TrimRight(stored);
  const std::string base = TrimRight(stored.substr(0, dot));
  const std::string extension = TrimRight(stored.substr(dot + 1));
  return extension.empty() ? base : base + kExtensionDot + extension;
}

std::string FilesBbsFileLine(const FileRecord& record) {
  const std::string size = DigitsText(FileSize(record));
  std::string line = LeftJustify(FilesBbsName(record), kFilesBbsNameColumns);
  line += kBlank;
  // The test keeps the unsigned subtraction from wrapping to a huge count when the digits are
  // wider than the column.
  if (size.size() < kFilesBbsSizeColumns) line.append(kFilesBbsSizeColumns - size.size(), kBlank);
  line += size;
  line += kBlank;
  line += LeftJustify(ShownDate(UploadDate(record)), kFilesBbsDateColumns);
  line += kBlank;
  line += Description(record);
  return line;
}

std::vector<std::string> FilesBbsContinuationLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  auto end_line = [&] {
    lines.push_back(BlankText(static_cast<int>(kFilesBbsContinuationBlanks)) +
                    kFilesBbsContinuationMark + line);
    line.clear();
  };
  for (char c : text) {
    // A line feed ends a line even when nothing stands before it, so blank lines inside the text
    // are kept: One, LF, LF, Two gives three lines, the second with only the blanks and the mark.
    if (c == kLineFeed) {
      end_line();
    } else if (c != kCarriageReturn) {
      line += c;
    }
  }
  // Only text after the last line feed is still pending here; an empty text gives no lines at all.
  if (!line.empty()) end_line();
  return lines;
}

std::string FilesBbsAreaPart(const ListingArea& area) {
  std::string part = kCrLf;
  AppendLine(&part, kFilesBbsCommentStart + AreaTitle(area.area));
  for (const FileRecord& record : area.records) {
    AppendLine(&part, FilesBbsFileLine(record));
    if (area.extended == nullptr) continue;
    // The lookup takes the name as FileName gives it, not the shortened form that the file line
    // shows.
    const ExtendedDescription* entry = FindExtendedDescription(*area.extended, FileName(record));
    if (entry == nullptr) continue;
    for (const std::string& line : FilesBbsContinuationLines(entry->text)) AppendLine(&part, line);
  }
  return part;
}

// The header's extern declaration gives this constant external linkage; a const at namespace scope
// would otherwise be private to this file.
const ListingWriter kFilesBbsWriter = {NoOpening, FilesBbsAreaPart, NoText, NoText};

}  // namespace kordelan
