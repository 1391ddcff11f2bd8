// Which records of an area a pack drops: those whose file the size update
// did not find, unless the area is one whose files may be out of reach
// rather than gone.
#ifndef MAINTENANCE_PACK_RECORDS_H_
#define MAINTENANCE_PACK_RECORDS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "boarddata/board_records.h"
#include "maintenance/size_update.h"

namespace kordelan {

// Why an area is not packed.
enum class PackRefusal {
  None,
  OfflineArea,  // its flags say CD-ROM or offline
  NoDirectory,  // its directory is missing or holds no file
  MostWouldGo,  // more than half its records would go (an unmounted disk looks so)
};

struct PackPlan {
  PackRefusal refusal = PackRefusal::None;
  // The positions, ascending, of the records that go (none when refused).
  std::vector<size_t> dropped;
  size_t would_go = 0;  // how many would go, refused or not
};

// What the area's directory holds, as the pack judges it.
struct PackedDirectory {
  bool usable = false;  // it could be had and listed
  size_t files = 0;     // its regular files
};

// Plans the pack of `records` whose files `lookups` looked up. A record
// goes when its file is plainly absent (not found, neither unreadable nor
// an entry of another kind nor refused by the host), its name was one a
// lookup could open at all, and it is not at one of the ascending
// `kept_positions` (the records this run adds). With `force`, only the
// area's flags keep it from packing.
PackPlan PlanPack(const std::vector<FileRecord>& records, const SizeLookups& lookups,
                  const PackedDirectory& directory, uint16_t area_mask, bool force,
                  const std::vector<size_t>& kept_positions = {});

// `records` without those at the ascending `positions`.
std::vector<FileRecord> WithoutRecords(const std::vector<FileRecord>& records,
                                       const std::vector<size_t>& positions);

}  // namespace kordelan

#endif  // MAINTENANCE_PACK_RECORDS_H_
