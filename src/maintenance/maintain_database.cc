// One area's sort and size update, composed: the order is computed and the
// files looked up before anything is written, so that the area's records
// reach its file in one write; the console shows each step where it always
// has.
#include "maintenance/maintain_database.h"

#include <optional>
#include <string>
#include <vector>

#include "common/channel.h"
#include "common/conditions.h"
#include "maintenance/record_region.h"
#include "maintenance/size_update.h"
#include "maintenance/sort_database.h"

namespace kordelan {

namespace {

constexpr char kUpdatingSizes[] = "Updating sizes... ";

std::vector<FileRecord> InOrder(const std::vector<FileRecord>& table,
                                const std::vector<int>& order) {
  std::vector<FileRecord> records;
  records.reserve(order.size());
  for (int index : order) records.push_back(table[static_cast<size_t>(index)]);
  return records;
}

// Puts each size found into its record; true iff any was found.
bool ApplySizes(const SizeLookups& lookups, std::vector<FileRecord>* records) {
  bool any = false;
  for (size_t i = 0; i < lookups.sizes.size(); ++i) {
    if (!lookups.sizes[i]) continue;
    SetFileSize((*records)[i], *lookups.sizes[i]);
    any = true;
  }
  return any;
}

}  // namespace

void MaintainDatabase(RunContext& run, FileDatabase& database, Journal& journal,
                      const Maintenance& what) {
  std::vector<FileRecord> records = database.file_table;
  if (what.sort) {
    records =
        InOrder(database.file_table, SortOrder(run, database, what.method, what.reverse_order));
  } else if (what.update_sizes) {
    PrintMessage(run, kUpdatingSizes);
  }
  SizeLookups lookups;
  bool sized = false;
  if (what.update_sizes && what.sizes_reachable) {
    lookups = LookUpSizes(run, records, what.lookup_prefix);
    sized = ApplySizes(lookups, &records);
  }
  if (what.sort || sized) WriteRecordRegion(run, database, journal, records);
  if (!what.update_sizes) return;
  if (what.sort) PrintMessage(run, kUpdatingSizes);
  if (lookups.failure != 0) Raise(run.io, lookups.failure);
  database.file_table = std::move(records);
  CloseChannel(run.io, database.database_channel);
  database.database_channel = 0;
}

}  // namespace kordelan
