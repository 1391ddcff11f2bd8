// One area's sort and size update, composed: the order is computed and the
// files looked up before anything is written, so that the area's records
// reach its file in one write; the console shows each step where it always
// has.
#include "maintenance/maintain_database.h"

#include <cstring>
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

// How many positions of `records` differ from the load order of
// `database` in the bytes before the size field.
int CountMoved(const FileDatabase& database, const std::vector<FileRecord>& records) {
  int moved = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const FileRecord& before = database.file_table[i];
    if (std::memcmp(before.data(), records[i].data(), kFileSizeOffset) != 0) ++moved;
  }
  return moved;
}

// How many found files have a length other than their record's stored size.
int CountResized(const SizeLookups& lookups, const std::vector<FileRecord>& records) {
  int resized = 0;
  for (size_t i = 0; i < lookups.sizes.size(); ++i) {
    if (lookups.sizes[i] && *lookups.sizes[i] != FileSize(records[i])) ++resized;
  }
  return resized;
}

// The records whose file was not found.
std::vector<MissingFile> ListMissing(const SizeLookups& lookups,
                                     const std::vector<FileRecord>& records,
                                     const std::string& shown) {
  std::vector<MissingFile> missing;
  for (size_t i = 0; i < lookups.sizes.size(); ++i) {
    if (lookups.sizes[i]) continue;
    std::string name = FileName(records[i]);
    missing.push_back({name, shown + SizeLookupName(name)});
  }
  return missing;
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

MaintenanceChanges MaintainDatabase(RunContext& run, FileDatabase& database, Journal& journal,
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
  MaintenanceChanges changes;
  if (what.update_sizes && what.sizes_reachable) {
    lookups = LookUpSizes(run, records, what.lookup_prefix);
    changes.resized = CountResized(lookups, records);
    changes.missing = ListMissing(lookups, records, what.lookup_shown);
    sized = ApplySizes(lookups, &records);
  }
  changes.moved = CountMoved(database, records);
  if ((what.sort || sized) && !what.dry_run) {
    if (what.backups) BackUpDatabase(run, *what.backups, database);
    WriteRecordRegion(run, database, journal, records);
  }
  if (!what.update_sizes && !what.dry_run) return changes;
  if (what.sort && what.update_sizes) PrintMessage(run, kUpdatingSizes);
  if (lookups.failure != 0) Raise(run.io, lookups.failure);
  database.file_table = std::move(records);
  CloseChannel(run.io, database.database_channel);
  database.database_channel = 0;
  return changes;
}

}  // namespace kordelan
