// One area's sort and size update, composed: the order is computed and the
// files looked up before anything is written, so that the area's records
// reach its file in one write; the console shows each step where it always
// has.
#include "maintenance/maintain_database.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "hostfs/conditions.h"
#include "maintenance/actual_dates.h"
#include "maintenance/record_region.h"
#include "maintenance/size_update.h"
#include "maintenance/sort_database.h"
#include "runtime/channel.h"

namespace kordelan {

namespace {

constexpr char kUpdatingSizes[] = "Updating sizes... ";

// The order of `count` records left where they are.
std::vector<int> LoadOrder(size_t count) {
  std::vector<int> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = static_cast<int>(i);
  return order;
}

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
    const bool unreadable =
        std::binary_search(lookups.unreadable.begin(), lookups.unreadable.end(), i);
    MissingFile file;
    file.stored_name = name;
    file.tried = shown + SizeLookupName(name);
    file.unreadable = unreadable;
    missing.push_back(std::move(file));
  }
  return missing;
}

// Whether each record looked up had its file found.
std::vector<bool> FoundFiles(const SizeLookups& lookups) {
  std::vector<bool> found;
  found.reserve(lookups.sizes.size());
  for (const std::optional<int32_t>& size : lookups.sizes) found.push_back(size.has_value());
  return found;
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

MaintenancePlan PlanMaintenance(RunContext& run, const FileDatabase& database,
                                const Maintenance& what) {
  MaintenancePlan plan;
  if (what.sort) {
    plan.order = SortOrder(run, database, what.method, what.reverse_order);
    plan.records = InOrder(database.file_table, plan.order);
  } else {
    plan.order = LoadOrder(database.file_table.size());
    plan.records = database.file_table;
    if (what.update_sizes) PrintMessage(run, kUpdatingSizes);
  }
  const bool dates = what.actual_dates && what.update_sizes;
  if (what.update_sizes && what.sizes_reachable) {
    plan.lookups = LookUpSizes(run, plan.records, what.lookup_prefix, what.lookup_threads,
                               what.past_unreadable, dates);
    plan.changes.resized = CountResized(plan.lookups, plan.records);
    plan.changes.missing = ListMissing(plan.lookups, plan.records, what.lookup_shown);
    plan.changes.found = FoundFiles(plan.lookups);
    plan.sized = ApplySizes(plan.lookups, &plan.records);
  }
  // Before the dates: a record moved is one whose place holds another record.
  plan.changes.moved = CountMoved(database, plan.records);
  if (dates) {
    const ActualDateCounts counts = SetActualDates(plan.lookups, &plan.records);
    plan.changes.dates_changed = counts.changed;
    plan.changes.dates_kept = counts.kept;
  }
  return plan;
}

RegionWrite CarryOutMaintenance(RunContext& run, FileDatabase& database, Journal& journal,
                                const Maintenance& what, const MaintenancePlan& plan) {
  const bool failed = static_cast<bool>(plan.lookups.failure);
  bool write = (what.sort || plan.sized) && !what.dry_run;
  if (failed && what.unchanged_on_failure) write = false;
  if (write) {
    if (what.backups) BackUpDatabase(run, *what.backups, database);
    RegionWrite written = WriteRecordRegion(run, database, journal, plan.records);
    if (written != RegionWrite::Written) return written;
  }
  const bool would_write =
      what.dry_run && (what.sort || plan.sized) && !(failed && what.unchanged_on_failure);
  // Once the file is rewritten, a failure cannot leave the area as it was.
  auto finish = [&] {
    if ((write || would_write) && what.after_write) what.after_write(plan);
    if (!what.update_sizes && !what.dry_run) return;
    if (what.sort && what.update_sizes) PrintMessage(run, kUpdatingSizes);
    if (failed) Raise(plan.lookups.failure);
    CloseChannel(run.io, database.database_channel);
    database.database_channel = 0;
  };
  if (write) {
    AsRunFailure(finish);
  } else {
    finish();
  }
  return RegionWrite::Written;
}

}  // namespace kordelan
