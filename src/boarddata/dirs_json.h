// WWIV 5.5 and later read a board's areas from dirs.json in the data
// directory first, and DIRS.DAT only when it is missing or cannot be parsed.
// Under --board the run follows dirs.json the same way.
#ifndef BOARDDATA_DIRS_JSON_H_
#define BOARDDATA_DIRS_JSON_H_

#include <optional>
#include <string>
#include <vector>

#include "boarddata/board_paths.h"
#include "boarddata/board_records.h"
#include "runtime/run_context.h"

namespace kordelan {

constexpr char kAreaListJsonFile[] = "DIRS.JSON";  // found in any case

// The areas of dirs.json in `data_path` (a board name of the data
// directory), each as a DIRS.DAT record of its name, file name and path
// (each cut to its field, with its NUL); none when there is no dirs.json or
// it cannot be parsed.
std::optional<std::vector<AreaRecord>> ReadDirsJson(RunContext& run, const std::string& data_path);

// The console lines, one per difference in an area's name, file name or
// path between `dat` (DIRS.DAT) and `json` (dirs.json), or for an area that
// only one of them has.
std::vector<std::string> AreaListDifferences(const std::vector<AreaRecord>& dat,
                                             const std::vector<AreaRecord>& json);

}  // namespace kordelan

#endif  // BOARDDATA_DIRS_JSON_H_
