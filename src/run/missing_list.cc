// Building the lines of the list of missing files, whole, from what each
// area's size update found.
#include "run/missing_list.h"

namespace kordelan {

namespace {

// Turns each area's findings into one line per missing file followed by one closing line for the
// area, and ends with a total over all areas.
constexpr char kNotFound[] = "' not found as ";
constexpr char kOf[] = " of ";
constexpr char kFilesMissing[] = " files missing";
constexpr char kNoDirectory[] = ": no directory '";
constexpr char kNotLookedUp[] = "'; its files were not looked up";
constexpr char kTotal[] = "Missing: ";
constexpr char kInAreas[] = " files in ";
constexpr char kAreas[] = " areas";

}  // namespace

std::vector<std::string> MissingListLines(const std::vector<AreaMissing>& areas) {
  std::vector<std::string> lines;
  size_t total = 0;
  for (const AreaMissing& area : areas) {
    for (const MissingFile& file : area.files) {
      lines.push_back(area.database_name + ": '" + file.stored_name + kNotFound + file.tried);
    }
    // An area without its directory gets this line in place of its counts, as "0 of 12 files
    // missing" would suggest that the files had been looked for.
    if (area.no_directory) {
      lines.push_back(area.database_name + kNoDirectory + *area.no_directory + kNotLookedUp);
    } else {
      lines.push_back(area.database_name + ": " + std::to_string(area.files.size()) + kOf +
                      std::to_string(area.records) + kFilesMissing);
    }
    total += area.files.size();
  }
  // The area count takes in those without a directory, and an empty `areas` still gives "Missing:
  // 0 files in 0 areas".
  lines.push_back(kTotal + std::to_string(total) + kInAreas + std::to_string(areas.size()) +
                  kAreas);
  return lines;
}

}  // namespace kordelan
