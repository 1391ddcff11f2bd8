// The list of --missing: for each area whose sizes were updated, the records
// whose file was not found, then a line of counts; and a total.
#ifndef RUN_MISSING_LIST_H_
#define RUN_MISSING_LIST_H_

#include <optional>
#include <string>
#include <vector>

#include "maintenance/maintain_database.h"

namespace kordelan {

// What one area's size update did not find.
struct AreaMissing {
  std::string database_name;  // NAME.DIR
  int records = 0;
  std::vector<MissingFile> files;
  std::optional<std::string> no_directory;  // the area's directory, when it could not be had
  bool directory_unread = false;            // it is there, but could not be read
};

// The lines of the list, without line ends.
std::vector<std::string> MissingListLines(const std::vector<AreaMissing>& areas);

}  // namespace kordelan

#endif  // RUN_MISSING_LIST_H_
