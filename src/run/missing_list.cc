// Building the lines of the list of missing files, whole, from what each
// area's size update found.
#include "run/missing_list.h"

#include "runtime/text.h"

namespace kordelan {

namespace {

// The list's lines, each filled in with its values.
constexpr char kNotFound[] = "{}: '{}' not found as {}";
constexpr char kRemoved[] = "{}: '{}' not found as {}; its record is removed";
constexpr char kNotAFile[] = "{}: '{}' is no file at {}; its record is kept";
constexpr char kUnreadable[] = "{}: '{}' unreadable as {}; its size is kept";
constexpr char kOtherCase[] = "{}: '{}' found as {}; the board looks for {}";
constexpr char kFilesMissing[] = "{}: {} of {} files missing";
constexpr char kNoDirectory[] = "{}: no directory '{}'; its files were not looked up";
constexpr char kUnreadDirectory[] =
    "{}: directory '{}' could not be read; its files were not looked up";
constexpr char kTotal[] = "Missing: {} files in {} areas";

}  // namespace

// Each area gives one line per file, then one closing line; the total comes last, so an empty
// `areas` still yields one line, with zeros.
std::vector<std::string> MissingListLines(const std::vector<AreaMissing>& areas) {
  std::vector<std::string> lines;
  size_t total = 0;
  size_t areas_missing = 0;  // the areas with a file missing
  for (const AreaMissing& area : areas) {
    if (!area.files.empty()) ++areas_missing;
    for (const MissingFile& file : area.files) {
      // A non-empty board_looks_for marks a file that was found in another case. It gets a line of
      // its own, yet as an entry of `files` it is part of the counts below.
      if (!file.board_looks_for.empty()) {
        lines.push_back(FillIn(
            kOtherCase, {area.database_name, file.stored_name, file.tried, file.board_looks_for}));
        continue;
      }
      // The first flag set decides: a file both unreadable and removed gets the line that says its
      // size is kept.
      const char* line = file.unreadable   ? kUnreadable
                         : file.not_a_file ? kNotAFile
                         : file.removed    ? kRemoved
                                           : kNotFound;
      lines.push_back(FillIn(line, {area.database_name, file.stored_name, file.tried}));
    }
    if (area.no_directory) {
      // A directory that was not looked through gets this line in place of the count.
      lines.push_back(FillIn(area.directory_unread ? kUnreadDirectory : kNoDirectory,
                             {area.database_name, *area.no_directory}));
    } else {
      lines.push_back(FillIn(kFilesMissing, {area.database_name, std::to_string(area.files.size()),
                                             std::to_string(area.records)}));
    }
    total += area.files.size();
  }
  // Areas with 2, 0 and 3 entries give "Missing: 5 files in 2 areas".
  lines.push_back(FillIn(kTotal, {std::to_string(total), std::to_string(areas_missing)}));
  return lines;
}

}  // namespace kordelan
