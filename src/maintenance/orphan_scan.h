// The files of an area's directory and the names its records give, taken
// while the area's size update holds the directory: what --orphans lists.
#ifndef MAINTENANCE_ORPHAN_SCAN_H_
#define MAINTENANCE_ORPHAN_SCAN_H_

#include <set>
#include <string>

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

}  // namespace kordelan

#endif  // MAINTENANCE_ORPHAN_SCAN_H_
