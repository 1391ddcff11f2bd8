// The list of --orphans, from each area's scan: for each area, the files in
// its directory that no record names, then a line of counts; the files that
// the directories of several areas share; and a total.
#ifndef RUN_ORPHAN_LIST_H_
#define RUN_ORPHAN_LIST_H_

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "maintenance/orphan_scan.h"
#include "runtime/run_context.h"

namespace kordelan {

// The lines of the list, without line ends. A directory that several areas
// list (by host directory, whatever their paths) is counted once, under the
// first of them, and a file in it is an orphan when no record of any of
// those areas names it; a host file found in two or more different
// directories gets one line of where.
std::vector<std::string> OrphanListLines(const std::vector<AreaOrphans>& areas);

// Writes the lines of the list to the host file `host_path` or, without
// one, to the console. A file that cannot be opened gets one console line
// in place of the list, and the result is false.
bool WriteOrphanList(RunContext& run, const std::vector<AreaOrphans>& areas,
                     const std::optional<std::string>& host_path);

}  // namespace kordelan

#endif  // RUN_ORPHAN_LIST_H_
