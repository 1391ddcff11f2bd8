// The list of --orphans: for each area, the files in its directory that no
// record names, then a line of counts; the files that the directories of
// several areas share; and a total.
#ifndef RUN_ORPHAN_LIST_H_
#define RUN_ORPHAN_LIST_H_

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "boarddata/area_directory.h"
#include "boarddata/file_database.h"
#include "hostfs/directory_files.h"
#include "runtime/run_context.h"

namespace kordelan {

// How far an area's directory could be listed.
enum class AreaListing {
  Listed,
  NoPathEnd,    // the area's path field has no NUL
  NoDirectory,  // its directory could not be had for the size update
  NotListed,    // it could be had, but listing its files failed
};

// One area's directory as it was listed, and the names its records give.
struct AreaOrphans {
  std::string database_name;  // NAME.DIR
  std::string shown;          // the directory as the area's record holds it
  std::string shown_prefix;   // with its separator, as its files are shown
  AreaListing listing = AreaListing::NotListed;
  DirectoryFiles directory;
  // The entry names, in capitals, under which the size update finds the
  // files of the area's records.
  std::set<std::string> named;
};

// Lists the files of the area's `directory`, held open by the area's size
// update, and notes the names the records of `database` give. Reads only;
// prints nothing and raises nothing.
AreaOrphans ListAreaOrphans(RunContext& run, const AreaDirectory& directory,
                            const FileDatabase& database, const std::string& database_name);

// The lines of the list, without line ends. A directory that several areas
// list (by host directory, whatever their paths) is counted once, under the
// first of them, and a file in it is an orphan when no record of any of
// those areas names it; a host file found in two or more different
// directories gets one line of where.
std::vector<std::string> OrphanListLines(const std::vector<AreaOrphans>& areas);

// Writes the lines of the list to the host file `host_path` or, without
// one, to the console. A file that cannot be opened for a tolerated reason
// gets one console line in place of the list.
void WriteOrphanList(RunContext& run, const std::vector<AreaOrphans>& areas,
                     const std::optional<std::string>& host_path);

}  // namespace kordelan

#endif  // RUN_ORPHAN_LIST_H_
