// The three ways of choosing areas and the pipeline each chosen area runs.
#include "run/area_selection.h"

#include "boarddata/area_directory.h"
#include "boarddata/file_database.h"
#include "boarddata/live_database.h"
#include "maintenance/maintain_database.h"
#include "maintenance/sort_database.h"
#include "report/listing_report.h"
#include "run/console.h"
#include "run/keep_going.h"
#include "run/list_file.h"
#include "run/report_output.h"
#include "run/startup.h"
#include "runtime/records.h"
#include "runtime/text.h"

namespace kordelan {

namespace {

constexpr char kErrorStart[] = "ERROR - ";
constexpr char kUnableToFind[] = "ERROR - Unable to find ";
constexpr char kInAreaList[] = ".DIR in DIRS.DAT!";
constexpr char kStopGap[] = "  ";
constexpr char kProbablyMissing[] =
    "  Directory data file probably does not exist.  Can't process!";
constexpr char kUnableToOpenQuoted[] = "ERROR - Unable to open '";
constexpr char kQuotedEnd[] = ".DIR'!  ";
constexpr char kUnableToOpen[] = "ERROR - Unable to open ";
constexpr char kDatabaseEnd[] = ".DIR!";
constexpr char kNoFiles[] = "ERROR - No files in database ";
constexpr char kDone[] = "Done.";
constexpr char kMissingListName[] = "missing list";
constexpr char kWouldMove[] = " records would move, ";
constexpr char kWouldResize[] = " sizes would change.";
constexpr char kSizesKeptStart[] = "Sizes kept: no directory '";
constexpr char kSizesKeptEnd[] = "'. ";
constexpr char kSizesKeptNoEnd[] = "Sizes kept: the area's path has no end. ";
constexpr char kHeldEnd[] = ".DIR has an entry in KORDELAN.JNL; not processed.";
// An area whose file a writer that ignores the lock changes before the
// write is read again from the start, at most this many times after the
// first.
constexpr int kMostAreaRereads = 3;

// How one try at the current area ended.
enum class AreaTry { Done, NotDone, ChangedBeforeWrite, ChangedDuringWrite, GuardEnded };

// Records the area's console messages for the tries after the first, and
// forgets them however the area ends.
class AreaReplay {
 public:
  explicit AreaReplay(RunState& run) : run_(run) { run_.replay = {true, {}, 0, false}; }
  ~AreaReplay() { run_.replay = {}; }
  AreaReplay(const AreaReplay&) = delete;
  AreaReplay& operator=(const AreaReplay&) = delete;
  // The next try says again, unseen, what the tries before it said.
  void Rewind() {
    run_.replay.next = 0;
    run_.replay.repeating = true;
  }

 private:
  RunState& run_;
};

// The database file of the area about to be processed.
std::string DatabasePath(const RunState& run) {
  return JoinText({run.board.data_path, run.area_name, kDatabaseExtension});
}

void SetAreaName(RunState& run, const std::string& name) {
  run.store.HoldText(HeldText::AreaName, name);
  run.area_name = name;
}

// What the console says, before "Done.", of an area whose directory could
// not be had: its records kept their sizes.
std::string SizesKeptNote(const AreaDirectory& directory) {
  if (directory.shown.empty() && directory.prefix.empty()) return kSizesKeptNoEnd;
  return JoinText({kSizesKeptStart, directory.shown, kSizesKeptEnd});
}

// Enters what the area's size update did not find into the run's list.
void NoteMissing(RunState& run, const Maintenance& what, const MaintenanceChanges& changes) {
  AreaMissing area;
  area.database_name = run.area_name + kDatabaseExtension;
  area.records = run.database.file_count;
  area.files = changes.missing;
  if (!what.sizes_reachable) area.no_directory = run.area_directory.shown;
  run.missing.push_back(std::move(area));
}

// Lists what the size updates did not find (--missing), then the files no
// record names (--orphans), each to its file or to the console, and ends
// the run.
[[noreturn]] void FinishAreas(RunState& run) {
  if (run.long_options.missing) {
    WriteListLines(run, MissingListLines(run.missing), run.long_options.missing_file,
                   kMissingListName);
  }
  if (run.long_options.orphans) WriteOrphanList(run, run.orphans, run.long_options.orphans_file);
  if (run.long_options.keep_going) {
    // Every file is closed, the report whole, before the summary says how
    // the run went: nothing after it can fail.
    CloseFilesBeforeSummary(run);
    PrintMessage(run, AreaSummaryLine(run.tally));
  }
  QuitRun(run);
}

// What a dry run says in place of "Done.".
std::string WouldChangeNote(const MaintenanceChanges& changes) {
  return JoinText({IntegerText(changes.moved).substr(1), kWouldMove,
                   IntegerText(changes.resized).substr(1), kWouldResize});
}

// What the run's options ask of each area.
Maintenance ChooseMaintenance(const RunState& run) {
  Maintenance what;
  what.sort = !run.options.no_sort;
  what.method = run.options.sort_method;
  what.reverse_order = run.options.reverse_order;
  what.update_sizes = !run.options.no_size;
  what.dry_run = run.long_options.dry_run;
  what.unchanged_on_failure = run.long_options.keep_going;
  what.lookup_threads = run.long_options.threads
                            ? ThreadsOption(*run.long_options.threads)
                            : DefaultLookupThreads(run.host->AvailableProcessors());
  return what;
}

// True iff the journal keeps an entry for the area's database: this run
// leaves it alone, whatever file stands under its name now.
bool IsHeldArea(RunState& run) {
  if (run.journal.held.empty()) return false;
  ExpandedPath database;
  return run.names.ExpandPath(DatabasePath(run), &database) == 0 &&
         IsHeldByJournal(run.journal, database.text);
}

// True iff area names are matched without regard to case (--area, --area-list).
bool AnyCaseNames(const RunState& run) {
  return run.long_options.area.has_value() || run.long_options.area_list.has_value();
}

// After a match in any case, the area goes by its name in DIRS.DAT.
void TakeAreaNameFromList(RunState& run, int found) {
  if (AnyCaseNames(run)) SetAreaName(run, AreaDirName(run.board.area_table[found - 1]));
}

// Runs the current area's pipeline and counts how it went.
void TakeArea(RunState& run) {
  bool done = run.long_options.keep_going ? ProcessAreaOrSkip(run) : ProcessArea(run);
  ++(done ? run.tally.done : run.tally.skipped);
}

[[noreturn]] void RunAllAreas(RunState& run) {
  for (int i = 1; i <= run.board.area_count; ++i) {
    SetAreaName(run, AreaDirName(run.board.area_table[i - 1]));
    run.area_index = i;
    TakeArea(run);
  }
  FinishAreas(run);
}

[[noreturn]] void RunSingleArea(RunState& run) {
  SetAreaName(run, NormaliseAreaName(run.options.area_value));
  int found = FindArea(run, run.area_name);
  if (found == 0) {
    ++run.tally.skipped;
    PrintMessage(run, kUnableToFind + run.area_name + kInAreaList + kStopGap);
    PrintMessage(run, kExiting);
    QuitRun(run);
  }
  TakeAreaNameFromList(run, found);
  if (ProbeFile(run.io, DatabasePath(run)) == 0) {
    PrintMessage(
        run, JoinText({kUnableToOpenQuoted, run.board.data_directory, run.area_name, kQuotedEnd}));
    ++run.tally.skipped;
    PrintMessage(run, std::string(kExiting) + kCrLf);
    QuitRun(run);
  }
  run.area_index = found;
  TakeArea(run);
  FinishAreas(run);
}

[[noreturn]] void RunAreaList(RunState& run) {
  int list = OpenAreaListFile(run);
  // The list file passed the start-up test but may be gone now.
  if (list == 0) StopForListFile(run);
  while (!AtEndOfFile(run.io, list)) {
    std::string line = ReadLine(run.io, list);
    run.store.HoldText(HeldText::ListLine, line);
    SetAreaName(run, NormaliseAreaName(AnyCaseNames(run) ? line : UpperText(line)));
    if (run.area_name.empty()) continue;
    int found = FindArea(run, run.area_name);
    if (found != 0) {
      TakeAreaNameFromList(run, found);
      run.area_index = found;
      TakeArea(run);
    } else {
      ++run.tally.skipped;
      PrintMessage(run, kUnableToFind + run.area_name + kInAreaList + kCrLf);
      PrintMessage(run, std::string(kProbablyMissing) + kCrLf);
    }
  }
  FinishAreas(run);
}

}  // namespace

std::string NormaliseAreaName(const std::string& text) {
  int dot = FindText(text, ".");
  std::string name = dot == 0 ? text : LeftPart(text, dot - 1);
  return LeftPart(name, kMaxAreaNameLength);
}

int FindArea(RunState& run, const std::string& name) {
  const bool any_case = AnyCaseNames(run);
  for (int i = 1; i <= run.board.area_count; ++i) {
    std::string listed = AreaDirName(run.board.area_table[i - 1]);
    if (any_case ? UpperText(listed) == UpperText(name) : CompareText(listed, name) == 0) return i;
  }
  return 0;
}

namespace {

// One try at the current area: loaded, maintained, listed.
AreaTry TryArea(RunState& run) {
  run.names.ConfirmListingsAgain();  // what changed during the area before is seen now
  if (ProbeFile(run.io, DatabasePath(run)) == 0) {
    PrintMessage(run, kUnableToOpen + run.area_name + kDatabaseEnd + kCrLf);
    return AreaTry::NotDone;
  }
  if (IsHeldArea(run)) {
    PrintMessage(run, kErrorStart + run.area_name + kHeldEnd + kCrLf);
    return AreaTry::NotDone;
  }
  int result =
      LoadDatabase(run, run.board.data_path, run.area_name, run.database, run.lock_wait_seconds);
  if (result > 0) {
    const AreaRecord& area = run.board.area_table[run.area_index - 1];
    Maintenance what = ChooseMaintenance(run);
    if (run.long_options.backup) what.backups = &run.backups;
    AreaDirectory& directory = run.area_directory;
    if (run.long_options.area_paths && what.update_sizes) {
      directory = OpenAreaDirectory(run, area);
      what.lookup_prefix = directory.prefix;
      what.lookup_shown = directory.shown_prefix;
      what.sizes_reachable = directory.usable;
    }
    AreaWork work;
    if (run.long_options.keep_going) {
      work = MaintainAreaWhole(run, area, what);
    } else if (what.sort || what.update_sizes) {
      work.changes = MaintainDatabase(run, run.database, run.journal, what);
    }
    const MaintenanceChanges& changes = work.changes;
    if (changes.written != RegionWrite::Written) {
      CloseAreaDirectory(run, &directory);
      return changes.written == RegionWrite::ChangedBeforeWrite ? AreaTry::ChangedBeforeWrite
                                                                : AreaTry::ChangedDuringWrite;
    }
    if (run.long_options.orphans) {
      run.orphans.push_back(
          ListAreaOrphans(run, directory, run.database, run.area_name + kDatabaseExtension));
    }
    if (directory.fd >= 0 && !AreaPathIsShared(run.board, run.area_index)) {
      DropAreaListing(run, directory);  // its memory is not held to the end of the run
    }
    CloseAreaDirectory(run, &directory);
    if (run.long_options.missing && what.update_sizes) NoteMissing(run, what, changes);
    run.tally.missing_records += static_cast<int64_t>(changes.missing.size());
    if (work.block || work.listing_part) {
      WriteAreaBlock(run, work);
    } else if (run.options.report_requested) {
      WriteAreaReport(run, area, /*reread_records=*/what.sort, changes.found);
    }
    std::string done = what.sizes_reachable ? "" : SizesKeptNote(directory);
    done += what.dry_run ? WouldChangeNote(changes) : kDone;
    PrintMessage(run, done + kCrLf);
    return AreaTry::Done;
  }
  if (result == kNoFileRecords) {
    PrintMessage(run, kNoFiles + run.area_name + kDatabaseEnd + kCrLf);
    return AreaTry::Done;  // nothing to sort: the area is as it should be
  }
  return AreaTry::NotDone;
}

// Ends the console's open line, if any, with the area's `line`.
void PrintAreaLine(RunState& run, const std::string& line) {
  PrintMessage(run, run.console_line_open ? kCrLf + line : line);
}

}  // namespace

bool ProcessArea(RunState& run) {
  AreaReplay replay(run);
  const std::string database_name = run.area_name + kDatabaseExtension;
  for (int reread = 0;; ++reread) {
    switch (TryArea(run)) {
      case AreaTry::Done: return true;
      case AreaTry::NotDone: return false;
      case AreaTry::ChangedDuringWrite:
        PrintAreaLine(run, ChangedWhileWrittenLine(database_name));
        return false;
      case AreaTry::GuardEnded:
        PrintAreaLine(run, GuardEndedLine());
        ++run.tally.skipped;
        QuitRun(run);
      case AreaTry::ChangedBeforeWrite: break;
    }
    if (reread == kMostAreaRereads) {
      PrintAreaLine(run, KeepsChangingLine(database_name));
      return false;
    }
    replay.Rewind();
  }
}

void SelectAreas(RunState& run) {
  run.areas_begun = true;
  switch (run.options.run_mode) {
    case RunMode::AllAreas: RunAllAreas(run);
    case RunMode::SingleArea: RunSingleArea(run);
    case RunMode::AreaList: RunAreaList(run);
  }
  QuitRun(run);
}

}  // namespace kordelan
