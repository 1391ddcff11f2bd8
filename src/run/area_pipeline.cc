// The one per-area pipeline: an area is read, planned, written once, and
// listed from its planned records; a failure that belongs to it is caught
// at the area's end with --keep-going, where what the area held is given
// back. A writer that changes the file under the run makes the area be
// read again, the console saying nothing it has said.
#include "run/area_pipeline.h"

#include <sys/stat.h>

#include <cstring>

#include "boarddata/area_directory.h"
#include "boarddata/file_database.h"
#include "boarddata/live_database.h"
#include "maintenance/duplicate_scan.h"
#include "maintenance/maintain_database.h"
#include "maintenance/orphan_scan.h"
#include "maintenance/record_changes.h"
#include "maintenance/size_update.h"
#include "run/area_uploads.h"
#include "run/report_output.h"
#include "runtime/records.h"
#include "runtime/text.h"

namespace kordelan {

namespace {

// The area's console messages, each filled in with its values.
constexpr char kUnableToOpen[] = "ERROR - Unable to open {}.DIR!\r\n";
constexpr char kHeld[] = "ERROR - {}.DIR has an entry in KORDELAN.JNL; not processed.\r\n";
constexpr char kNoFiles[] = "ERROR - No files in database {}.DIR!\r\n";
constexpr char kDone[] = "Done.";
constexpr char kWouldChange[] = "{} records would move, {} sizes would change.";
constexpr char kDatesWouldChange[] =
    "{} records would move, {} sizes would change, {} dates would change.";
// Before "Done.": the found files whose record keeps its actual date.
constexpr char kDatesKept[] = "Dates kept: {} (uploader field full, or file before 1980). ";
constexpr char kSizesKept[] = "Sizes kept: no directory '{}'. ";
constexpr char kSizesKeptUnread[] = "Sizes kept: directory '{}' could not be read. ";
constexpr char kListingUnread[] = "Listing of '{}' could not be read: only exact spellings found. ";
constexpr char kSizesKeptNoEnd[] = "Sizes kept: the area's path has no end. ";
// "ERROR #9 (Subscript out of range) at NAME.ZIP, DATA\GENERAL.DIR unchanged:
// area skipped.", the lookup left out when none failed.
constexpr char kSkipped[] = "ERROR #{} ({}){}, {}{}.DIR unchanged: area skipped.\r\n";
constexpr char kAtLookup[] = " at {}";
// An area whose file a writer that ignores the lock changes before the
// write is read again from the start, at most this many times after the
// first.
constexpr int kMostAreaRereads = 3;

// How one try at the current area ended.
// How one try at the current area ended: done or not, and, for a try
// whose write the file's other writers or the guard's end foiled, how.
struct AreaTry {
  bool done = false;
  RegionWrite written = RegionWrite::Written;
};
constexpr AreaTry kAreaDone{true};
constexpr AreaTry kAreaNotDone{false};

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

// What the console says, before "Done.", of an area whose directory could
// not be had: its records kept their sizes.
std::string SizesKeptNote(const AreaDirectory& directory) {
  if (directory.shown.empty() && directory.prefix.empty()) return kSizesKeptNoEnd;
  return FillIn(directory.unreadable ? kSizesKeptUnread : kSizesKept, {directory.shown});
}

// Under --board, the files the lookup found only under another spelling than
// the name in small letters, by which the board itself opens them: its
// users cannot download them.
void NoteFoundOnlyInAnotherCase(RunState& run, const Maintenance& what, const MaintenancePlan& plan,
                                std::vector<MissingFile>* files) {
  const int directory = run.area_directory.fd;
  if (!run.long_options.board || directory < 0 || !plan.changes.found) return;
  const std::vector<bool>& found = *plan.changes.found;
  for (size_t i = 0; i < found.size(); ++i) {
    if (!found[i]) continue;
    const std::string name = OpenableLookupName(plan.records[i]);
    const std::string served = LowerText(name);
    struct stat info;
    if (name.empty() || run.host->FStatAt(directory, served.c_str(), &info, 0) == 0) continue;
    MissingFile file;
    file.stored_name = FileName(plan.records[i]);
    file.tried = what.lookup_shown + name;
    file.board_looks_for = served;
    files->push_back(std::move(file));
  }
}

// Enters what the area's size update did not find into the run's list.
void NoteMissing(RunState& run, const Maintenance& what, const MaintenancePlan& plan) {
  const MaintenanceChanges& changes = plan.changes;
  AreaMissing area;
  area.database_name = run.area_name + kDatabaseExtension;
  area.records = run.database.file_count;
  area.files = changes.missing;
  NoteFoundOnlyInAnotherCase(run, what, plan, &area.files);
  if (!what.sizes_reachable) area.no_directory = run.area_directory.shown;
  area.directory_unread = run.area_directory.unreadable;
  run.missing.push_back(std::move(area));
}

// What a dry run says in place of "Done.", the dates with --actual-dates.
std::string WouldChangeNote(const MaintenanceChanges& changes, bool actual_dates) {
  if (actual_dates) {
    return FillIn(kDatesWouldChange, {DigitsText(changes.moved), DigitsText(changes.resized),
                                      DigitsText(changes.dates_changed)});
  }
  return FillIn(kWouldChange, {DigitsText(changes.moved), DigitsText(changes.resized)});
}

// Counts what the area done holds and what its run changed.
void TallyArea(AreaTally& tally, const MaintenancePlan& plan) {
  tally.records += static_cast<int64_t>(plan.records.size());
  tally.moved += plan.changes.moved;
  tally.resized += plan.changes.resized;
  tally.added += plan.changes.added;
  tally.removed += plan.changes.removed;
}

// Enters the records the area's write changed into the change log.
void LogChanges(RunState& run, const MaintenancePlan& plan) {
  AppendChanges(run, run.change_log, run.area_name, ChangedRecords(run.database, plan));
}

// What the run's options ask of each area.
Maintenance ChooseMaintenance(const RunState& run) {
  Maintenance what;
  what.sort = !run.options.no_sort;
  what.method = run.options.sort_method;
  what.reverse_order = run.options.reverse_order;
  what.update_sizes = !run.options.no_size;
  what.dry_run = run.long_options.dry_run;
  what.actual_dates = run.long_options.actual_dates;
  what.unchanged_on_failure = run.long_options.keep_going;
  what.past_unreadable = run.long_options.given;
  what.lookup_threads = run.long_options.threads
                            ? ThreadsOption(*run.long_options.threads)
                            : DefaultLookupThreads(run.host->AvailableProcessors());
  what.pack = run.long_options.pack;
  what.pack_force = run.long_options.pack_force;
  return what;
}

// True iff the journal keeps an entry for the area's database: this run
// leaves it alone, whatever file stands under its name now.
bool IsHeldArea(RunState& run) {
  if (run.journal.held.empty()) return false;
  ExpandedPath database;
  return !run.names.ExpandPath(AreaDatabasePath(run), &database) &&
         IsHeldByJournal(run.journal, database.text);
}

// The name the failing lookup of `plan` was tried under, as the sysop knows
// it; "" when its record's name is no text, which the .DIR is then to blame for.
std::string FailedLookupName(const MaintenancePlan& plan, const Maintenance& what) {
  const FileRecord& record = plan.records[plan.lookups.sizes.size()];
  if (std::memchr(&record[kFileNameOffset], '\0', kFileNameWidth) == nullptr) return "";
  return what.lookup_shown + SizeLookupName(FileName(record));
}

// True iff `failure` belongs to the area being processed: a condition that
// is neither the whole run's nor the end of a stopped run.
bool IsAreaFailure(const RunEnded& failure) {
  return failure.failure.condition != kNoCondition && !failure.run_wide;
}

// Gives back what the failed area held: its database channel (and with it
// the channel's block in the text store), its records and its directory.
void ReleaseArea(RunState& run) {
  try {
    CloseChannel(run.io, run.database.database_channel);
  } catch (const RunEnded&) {
    // the channel is gone either way, and nothing of the area was written
  }
  run.database = FileDatabase{};
  CloseAreaDirectory(run, &run.area_directory);
}

// The area's line for `condition`, ending the line the console is on.
std::string SkippedLine(const RunState& run, int condition) {
  std::string lookup = run.failed_lookup.empty() ? "" : FillIn(kAtLookup, {run.failed_lookup});
  return FillIn(kSkipped, {DigitsText(condition), ConditionText(condition), lookup,
                           run.board.data_directory, run.area_name});
}

// Notes whether a record of the area names the long face's report, looked
// up where the size update looks its files up, or would under /NOSIZE.
void NoteReportNamedByArea(RunState& run, const AreaRecord& area, const Maintenance& what,
                           const std::vector<FileRecord>& records) {
  if (!run.report_replacement.active) return;
  const std::string database_name = run.area_name + kDatabaseExtension;
  if (run.long_options.area_paths && !what.update_sizes) {
    AreaDirectory directory = OpenAreaDirectory(run, area, run.board.area_root);
    NoteRecordsNamingReport(run, records, directory.prefix, database_name);
    CloseAreaDirectory(run, &directory);
    return;
  }
  NoteRecordsNamingReport(run, records, what.lookup_prefix, database_name);
}

// Takes the area into the duplicate scan (--duplicates): its records'
// names and, with area paths, its directory's files, the directory opened
// for the scan alone when the size update did not open it (/NOSIZE).
void ScanForDuplicates(RunState& run, const AreaRecord& area, const Maintenance& what) {
  if (!run.long_options.duplicates) return;
  run.duplicates.min_length = run.long_options.duplicates_min_bytes;
  run.duplicates.threads = what.lookup_threads;
  const std::string database_name = run.area_name + kDatabaseExtension;
  if (!run.long_options.area_paths) {
    ScanAreaForDuplicates(run, &run.duplicates, run.area_index, database_name, run.database,
                          nullptr);
    return;
  }
  if (what.update_sizes) {
    ScanAreaForDuplicates(run, &run.duplicates, run.area_index, database_name, run.database,
                          &run.area_directory);
    return;
  }
  AreaDirectory directory = OpenAreaDirectory(run, area, run.board.area_root);
  ScanAreaForDuplicates(run, &run.duplicates, run.area_index, database_name, run.database,
                        &directory);
  DropAreaListing(run, directory);
  CloseAreaDirectory(run, &directory);
}

// Plans the loaded area, builds its report and writes its file once: the
// report is built before the write with --keep-going, so that whatever
// fails in the area itself fails before its file is touched, and after it
// otherwise, as the file now holds the records.
AreaTry MaintainAndList(RunState& run, const AreaRecord& area, Maintenance& what) {
  const bool keep_going = run.long_options.keep_going;
  const bool report_requested = run.options.report_requested;
  const bool uploads = run.long_options.add_orphans || run.long_options.pack;
  UploadChoice choice;
  if (run.long_options.add_orphans) {
    choice = ChooseAreaUploads(run, area, what.lookup_threads);
    what.added = RecordsToInsert(choice);
  }
  if (what.pack) {
    what.pack_directory = PackedDirectoryOf(run);
    what.area_mask = AreaMask(area);
  }
  const MaintenancePlan plan = PlanMaintenance(run, run.database, what);
  BoardFileChanges board_files;
  if (uploads && plan.recounted) {
    board_files = BoardFileChangesOf(run, area, choice, plan);
    what.board_files = &board_files;
    what.board_file_deadline = LockDeadlineIn(run.lock_wait_seconds);
  }
  NoteReportNamedByArea(run, area, what, plan.records);
  const MaintenanceChanges& changes = plan.changes;
  const std::vector<bool>* found = changes.found ? &*changes.found : nullptr;
  AreaReport report;
  if (keep_going && plan.lookups.failure) {
    run.failed_lookup = FailedLookupName(plan, what);
  } else if (keep_going && report_requested) {
    report = BuildAreaReport(run, area, plan.records, found);
    if (int failure = AreaReportFailure(report)) RaiseUnrecoverable(failure);
  }
  RegionWrite written = RegionWrite::Written;
  if (what.sort || what.update_sizes || plan.recounted) {
    written = CarryOutMaintenance(run, run.database, run.journal, what, plan);
  }
  AreaDirectory& directory = run.area_directory;
  if (written != RegionWrite::Written) {
    CloseAreaDirectory(run, &directory);
    return {false, written};
  }
  if (run.long_options.missing && what.update_sizes) NoteMissing(run, what, plan);
  if (run.long_options.orphans) {
    run.orphans.push_back(
        ListAreaOrphans(run, directory, run.database, run.area_name + kDatabaseExtension));
  }
  ScanForDuplicates(run, area, what);
  if (directory.fd >= 0 && !AreaPathIsShared(run.board, run.area_index)) {
    DropAreaListing(run, directory);  // its memory is not held to the end of the run
  }
  CloseAreaDirectory(run, &directory);
  run.tally.missing_records += static_cast<int64_t>(changes.missing.size());
  TallyArea(run.tally, plan);
  if (!plan.lookups.unreadable.empty()) run.failure_noted = true;  // sizes it could not refresh
  if (report_requested) {
    if (!keep_going) report = BuildAreaReport(run, area, plan.records, found);
    AppendAreaReport(run, report);
  }
  std::string done = what.sizes_reachable ? "" : SizesKeptNote(directory);
  if (directory.listing_unread) done += FillIn(kListingUnread, {directory.shown});
  if (directory.unreadable) run.failure_noted = true;  // its files are not what the report shows
  if (changes.dates_kept > 0) done += FillIn(kDatesKept, {DigitsText(changes.dates_kept)});
  done += what.dry_run ? WouldChangeNote(changes, what.actual_dates) : kDone;
  if (what.dry_run && uploads) done += WouldAddNote(changes);
  PrintMessage(run, done + kCrLf);
  if (uploads) PrintMessage(run, AreaUploadLines(run, choice, plan));
  if (board_files.left_alone) run.failure_noted = true;  // an .ext or allow.dat not kept
  return kAreaDone;
}

// One try at the current area: loaded, maintained, listed.
AreaTry TryArea(RunState& run) {
  run.names.ConfirmListingsAgain();  // what changed during the area before is seen now
  if (ProbeFile(run.io, AreaDatabasePath(run)) == 0) {
    PrintMessage(run, FillIn(kUnableToOpen, {run.area_name}));
    return kAreaNotDone;
  }
  if (IsHeldArea(run)) {
    PrintMessage(run, FillIn(kHeld, {run.area_name}));
    return kAreaNotDone;
  }
  int result =
      LoadDatabase(run, run.board.data_path, run.area_name, run.database, run.lock_wait_seconds);
  if (result == kNoFileRecords) {
    PrintMessage(run, FillIn(kNoFiles, {run.area_name}));
    return kAreaDone;  // nothing to sort: the area is as it should be
  }
  if (result <= 0) return kAreaNotDone;
  const AreaRecord& area = run.board.area_table[run.area_index - 1];
  Maintenance what = ChooseMaintenance(run);
  if (run.long_options.backup) what.backups = &run.backups;
  if (run.change_log.fd >= 0) {
    what.after_write = [&run](const MaintenancePlan& plan) { LogChanges(run, plan); };
  }
  if (run.long_options.area_paths && (what.update_sizes || run.long_options.add_orphans)) {
    AreaDirectory& directory = run.area_directory;
    directory = OpenAreaDirectory(run, area, run.board.area_root);
    what.lookup_prefix = directory.prefix;
    what.lookup_shown = directory.shown_prefix;
    what.sizes_reachable = directory.usable;
  }
  return MaintainAndList(run, area, what);
}

// Ends the console's open line, if any, with the area's `line`.
void PrintAreaLine(RunState& run, const std::string& line) {
  PrintMessage(run, run.console_line_open ? kCrLf + line : line);
}

// The tries at the current area, until one is not foiled by a writer
// that changed the file under the run.
bool TryAreaUntilSettled(RunState& run) {
  AreaReplay replay(run);
  const std::string database_name = run.area_name + kDatabaseExtension;
  for (int reread = 0;; ++reread) {
    const AreaTry tried = TryArea(run);
    switch (tried.written) {
      case RegionWrite::Written: return tried.done;
      case RegionWrite::ChangedDuringWrite:
        PrintAreaLine(run, ChangedWhileWrittenLine(database_name));
        return false;
      case RegionWrite::GuardEnded:
        PrintAreaLine(run, GuardEndedLine());
        ++run.tally.skipped;
        QuitRun(run);
      case RegionWrite::ChangedBeforeWrite: break;
    }
    if (reread == kMostAreaRereads) {
      PrintAreaLine(run, KeepsChangingLine(database_name));
      return false;
    }
    replay.Rewind();
  }
}

}  // namespace

std::string AreaDatabasePath(const RunState& run) {
  return JoinText({run.board.data_path, run.area_name, kDatabaseExtension});
}

bool ProcessArea(RunState& run) {
  if (!run.long_options.keep_going) return TryAreaUntilSettled(run);
  try {
    return TryAreaUntilSettled(run);
  } catch (const RunEnded& failure) {
    if (!IsAreaFailure(failure)) throw;
    ReleaseArea(run);
    PrintMessage(run, SkippedLine(run, failure.failure.condition));
    run.failed_lookup.clear();
    return false;
  }
}

}  // namespace kordelan
