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

#include "boarddata/live_database.h"
#include "boarddata/upload_record.h"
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

// The positions, ascending, of the records added among the plan's.
std::vector<size_t> AddedPositions(const MaintenancePlan& plan) {
  std::vector<size_t> positions;
  for (size_t i = 0; i < plan.order.size(); ++i) {
    if (plan.order[i] < plan.changes.added) positions.push_back(i);
  }
  return positions;
}

// How many of the records loaded stand at another position in `plan` than
// they were loaded at.
int CountMovedLoaded(const MaintenancePlan& plan) {
  const int added = plan.changes.added;
  int moved = 0;
  for (size_t i = 0; i < plan.order.size(); ++i) {
    if (plan.order[i] >= added && plan.order[i] - added != static_cast<int>(i)) ++moved;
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
    const bool not_a_file =
        std::binary_search(lookups.not_files.begin(), lookups.not_files.end(), i);
    MissingFile file;
    file.not_a_file = not_a_file;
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

// `database` with `added` before its records.
FileDatabase WithRecordsFirst(const FileDatabase& database, const std::vector<FileRecord>& added) {
  FileDatabase widened;
  widened.file_table.reserve(added.size() + database.file_table.size());
  widened.file_table = added;
  widened.file_table.insert(widened.file_table.end(), database.file_table.begin(),
                            database.file_table.end());
  widened.file_count = static_cast<int>(widened.file_table.size());
  return widened;
}

// Takes the records the pack drops out of the plan, and marks them in its
// list of missing files as removed.
void DropPacked(MaintenancePlan* plan) {
  const std::vector<size_t>& dropped = plan->pack.dropped;
  if (dropped.empty()) return;
  std::vector<MissingFile>& missing = plan->changes.missing;
  size_t next = 0;  // the missing files are in record order, as the dropped are
  for (size_t position : dropped) {
    const std::string name = FileName(plan->records[position]);
    while (next < missing.size() && missing[next].stored_name != name) ++next;
    if (next < missing.size()) missing[next++].removed = true;
  }
  if (plan->changes.found) {
    std::vector<bool> found;
    for (size_t i = 0; i < plan->changes.found->size(); ++i) {
      if (!std::binary_search(dropped.begin(), dropped.end(), i)) {
        found.push_back((*plan->changes.found)[i]);
      }
    }
    plan->changes.found = std::move(found);
  }
  for (size_t position : dropped) {
    plan->removed.push_back(plan->records[position]);
    if (position < plan->order.size()) plan->removed_order.push_back(plan->order[position]);
  }
  plan->records = WithoutRecords(plan->records, dropped);
  std::vector<int> order;
  for (size_t i = 0; i < plan->order.size(); ++i) {
    if (!std::binary_search(dropped.begin(), dropped.end(), i)) order.push_back(plan->order[i]);
  }
  plan->order = std::move(order);
  plan->changes.removed = static_cast<int>(dropped.size());
}

// Writes the plan's records, more or fewer than were loaded, with the
// header counting them; a header that cannot be read ends the run with the
// file untouched.
RegionWrite WriteRecountedDatabase(RunContext& run, const FileDatabase& database, Journal& journal,
                                   const MaintenancePlan& plan) {
  FileRecord header{};
  if (Failure failure = ReadDatabaseHeader(run, database, &header)) {
    AsRunFailure([&] { Raise(std::move(failure)); });
  }
  header = CountedDatabaseHeader(header, static_cast<int>(plan.records.size()), plan.newest_added);
  return WriteDatabaseFile(run, database, journal, header, plan.records);
}

}  // namespace

MaintenancePlan PlanMaintenance(RunContext& run, const FileDatabase& database,
                                const Maintenance& what) {
  MaintenancePlan plan;
  // The records added come first, as the board's own upload puts them.
  std::optional<FileDatabase> widened;
  if (!what.added.empty()) {
    widened = WithRecordsFirst(database, what.added);
    plan.changes.added = static_cast<int>(what.added.size());
    for (const FileRecord& record : what.added) {
      plan.newest_added = std::max<time_t>(plan.newest_added, UploadTime(record));
    }
  }
  const FileDatabase& loaded = widened ? *widened : database;
  if (what.sort) {
    plan.order = SortOrder(run, loaded, what.method, what.reverse_order);
    plan.records = InOrder(loaded.file_table, plan.order);
  } else {
    plan.order = LoadOrder(loaded.file_table.size());
    plan.records = loaded.file_table;
    if (what.update_sizes) PrintMessage(run, kUpdatingSizes);
  }
  const bool dates = what.actual_dates && what.update_sizes;
  if (what.update_sizes && what.sizes_reachable) {
    plan.lookups = LookUpSizes(run, plan.records, what.lookup_prefix, what.lookup_threads,
                               what.past_unreadable, what.pack, dates);
    plan.changes.resized = CountResized(plan.lookups, plan.records);
    plan.changes.missing = ListMissing(plan.lookups, plan.records, what.lookup_shown);
    plan.changes.found = FoundFiles(plan.lookups);
    plan.sized = ApplySizes(plan.lookups, &plan.records);
  }
  // Before the dates: a record moved is one whose place holds another record.
  plan.changes.moved = CountMoved(loaded, plan.records);
  if (dates) {
    const ActualDateCounts counts = SetActualDates(plan.lookups, &plan.records);
    plan.changes.dates_changed = counts.changed;
    plan.changes.dates_kept = counts.kept;
  }
  if (what.pack && what.update_sizes) {
    plan.pack = PlanPack(plan.records, plan.lookups, what.pack_directory, what.area_mask,
                         what.pack_force, AddedPositions(plan));
    DropPacked(&plan);
  }
  plan.recounted = plan.changes.added != 0 || plan.changes.removed != 0;
  // Records added or dropped shift the others: a record moved is one of
  // those loaded that stands elsewhere now.
  if (plan.recounted) plan.changes.moved = CountMovedLoaded(plan);
  return plan;
}

RegionWrite CarryOutMaintenance(RunContext& run, FileDatabase& database, Journal& journal,
                                const Maintenance& what, const MaintenancePlan& plan) {
  const bool failed = static_cast<bool>(plan.lookups.failure);
  bool write = (what.sort || plan.sized || plan.recounted) && !what.dry_run;
  if (failed && what.unchanged_on_failure) write = false;
  if (write) {
    if (what.backups) BackUpDatabase(run, *what.backups, database);
    if (what.board_files != nullptr &&
        DropExtendedEntries(run, journal, *what.board_files, what.board_file_deadline) ==
            BoardFileUpdate::GuardEnded) {
      return RegionWrite::GuardEnded;
    }
    RegionWrite written = plan.recounted ? WriteRecountedDatabase(run, database, journal, plan)
                                         : WriteRecordRegion(run, database, journal, plan.records);
    if (written != RegionWrite::Written) return written;
    // Once the .DIR is written, a failure cannot leave the area as it was.
    BoardFileUpdate added = BoardFileUpdate::Done;
    if (what.board_files != nullptr) {
      AsRunFailure([&] {
        added = AddBoardFileEntries(run, journal, *what.board_files, what.board_file_deadline);
      });
    }
    if (added == BoardFileUpdate::GuardEnded) return RegionWrite::GuardEnded;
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
