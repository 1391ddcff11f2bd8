// An area's directory listed for --orphans while its size update holds it,
// with the entry names under which the size update finds its records' files.
#include "maintenance/orphan_scan.h"

#include <utility>

#include "maintenance/size_update.h"

namespace kordelan {

AreaOrphans ListAreaOrphans(RunContext& run, const AreaDirectory& directory,
                            const FileDatabase& database, const std::string& database_name) {
  AreaOrphans area;
  area.database_name = database_name;
  area.shown = directory.shown;
  area.shown_prefix = directory.shown_prefix;
  if (!directory.usable) {
    bool no_end = directory.shown.empty() && directory.prefix.empty();
    area.listing = no_end ? AreaListing::NoPathEnd : AreaListing::NoDirectory;
    return area;
  }
  if (!ListAreaFiles(run, directory, &area.directory)) return area;
  area.listing = AreaListing::Listed;
  for (const FileRecord& record : database.file_table) {
    for (std::string& entry : SizeLookupEntries(run, record)) area.named.insert(std::move(entry));
  }
  return area;
}

}  // namespace kordelan
