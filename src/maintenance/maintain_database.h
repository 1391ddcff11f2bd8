// The maintenance of one loaded area: its sort and its size update, whose
// results reach the .DIR in one journaled write.
#ifndef MAINTENANCE_MAINTAIN_DATABASE_H_
#define MAINTENANCE_MAINTAIN_DATABASE_H_

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "boarddata/database_backup.h"
#include "boarddata/file_database.h"
#include "boarddata/journal.h"
#include "boarddata/live_database.h"
#include "maintenance/board_file_updates.h"
#include "maintenance/pack_records.h"
#include "maintenance/record_region.h"
#include "maintenance/size_update.h"
#include "runtime/run_context.h"

namespace kordelan {

struct MaintenancePlan;

struct Maintenance {
  bool sort = true;
  char method = 'N';
  bool reverse_order = false;
  bool update_sizes = true;
  // Where the files are looked up: the prefix of each lookup name ("" for
  // the working directory); with `sizes_reachable` false, nowhere, and every
  // record keeps its size.
  std::string lookup_prefix;
  std::string lookup_shown;  // that directory as the sysop knows it, for lists
  bool sizes_reachable = true;
  int lookup_threads = 1;  // threads that open the files found ahead of the lookups
  // Everything in memory: the file is not written. The database is then
  // left as the written file would leave it (`file_table` what the file would
  // hold, the channel closed), so that a listing shows the same records.
  bool dry_run = false;
  // A lookup that ends the run ends it before anything is written, so that
  // the file stays as it was loaded (without it, the records before that
  // lookup are written first).
  bool unchanged_on_failure = false;
  // A file that is there but cannot be read keeps its record's size, and the
  // lookups go on past it (the long face); else it ends the run there.
  bool past_unreadable = false;
  // --backup: the file's bytes are copied to its backup before it is written.
  DatabaseBackups* backups = nullptr;
  // The board files that follow the records added and dropped, or null;
  // each area's write waits for the board's lock on them until the deadline.
  BoardFileChanges* board_files = nullptr;
  LockDeadline board_file_deadline{};
  // --add-orphans: records inserted before the loaded ones, in this order,
  // before the sort.
  std::vector<FileRecord> added;
  // --pack: the records whose files are gone are dropped after the size
  // update, from an area of these flags whose directory is as given; a name
  // that finds a directory or the like keeps its record and its size, and
  // the lookups go on past it.
  bool pack = false;
  bool pack_force = false;
  PackedDirectory pack_directory;
  uint16_t area_mask = 0;
  // --actual-dates: each found file's record gets the file's own date
  // (with a size update only).
  bool actual_dates = false;
  // Called once the plan's records are in the file, before a failed lookup
  // ends the run (in a dry run, where they would have been written); not
  // when nothing is written.
  std::function<void(const MaintenancePlan&)> after_write;
};

// What the maintenance changed, or would change: record positions whose
// bytes before the size field differ from before, and records whose stored
// size differs from their file's length.
struct MissingFile {
  std::string stored_name;  // as the record holds it
  std::string tried;        // the name its file was looked up under
  bool unreadable = false;  // it is there, but could not be read
  // Found, but not under this name in small letters, by which a WWIV 5
  // board opens it; "" otherwise.
  std::string board_looks_for;
  bool removed = false;     // --pack dropped its record
  bool not_a_file = false;  // its name finds a directory or the like (--pack)
};
struct MaintenanceChanges {
  int moved = 0;
  int resized = 0;
  int dates_changed = 0;             // records given another actual date (--actual-dates)
  int dates_kept = 0;                // found files whose record keeps its actual date
  std::vector<MissingFile> missing;  // the records whose file was not found, in file order
  // For each record in its new order, whether its file was found; none when
  // no file was looked up (no size update, or no directory to look in).
  std::optional<std::vector<bool>> found;
  int added = 0;
  int removed = 0;
};

// The maintenance worked out in memory: the records in their new order with
// the sizes found, what they change, and the lookups' outcome.
struct MaintenancePlan {
  std::vector<FileRecord> records;
  // For each record in its new order, its index in the load order, the
  // records added counted first (changes.added of them, before the loaded).
  std::vector<int> order;
  SizeLookups lookups;
  bool sized = false;  // some file was found
  MaintenanceChanges changes;
  PackPlan pack;  // what the pack dropped (its positions those before the drop), or why not
  std::vector<FileRecord> removed;  // the records the pack dropped, in their order
  // For each of them, its index in the load order (with the added records first).
  std::vector<int> removed_order;
  // The records the file is to hold differ in number from those loaded:
  // the header's count changes with them.
  bool recounted = false;
  time_t newest_added = 0;  // the upload time of the newest record added, or 0
};

// Sorts the loaded database and looks up its files as `what` says, printing
// "Sorting... " as the sort begins (or "Updating sizes... " when there is
// none); writes nothing. A lookup that ends the run is kept in the plan.
// Without a sort or a size update, the plan is the records as loaded.
MaintenancePlan PlanMaintenance(RunContext& run, const FileDatabase& database,
                                const Maintenance& what);

// Writes the plan's records over records 2 onward of the database's file
// once, through `journal` (not at all when only sizes were asked and no
// file was found, nor in a dry run), after its backup when `what` asks for
// one, unless the file changed under the run (what is returned then says
// how). Prints "Updating sizes... " after the write when a sort came first.
// A lookup that ends the run does so after the records before it were
// written, or, with `unchanged_on_failure`, with nothing written. With a
// size update (or a dry run) the database channel is closed at the end.
// `file_table` keeps the load order: the plan's records are what the file
// now holds. With `board_files`, the .ext entries of the records dropped
// go before the write and those of the records added come after it, with
// allow.dat. A failure after the write is the whole run's (AsRunFailure):
// the file is no longer as it was loaded.
RegionWrite CarryOutMaintenance(RunContext& run, FileDatabase& database, Journal& journal,
                                const Maintenance& what, const MaintenancePlan& plan);

}  // namespace kordelan

#endif  // MAINTENANCE_MAINTAIN_DATABASE_H_
