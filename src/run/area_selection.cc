// The three ways of choosing areas, each chosen area run through the one
// pipeline, and the lists and summary after the last.
#include "run/area_selection.h"

#include "boarddata/file_database.h"
#include "run/area_pipeline.h"
#include "run/duplicate_list.h"
#include "run/keep_going.h"
#include "run/list_file.h"
#include "run/startup.h"
#include "runtime/records.h"
#include "runtime/text.h"

namespace kordelan {

namespace {

// The messages of the areas chosen, each filled in with its values; the
// first halves of the stop messages, whose "Exiting..." is printed apart.
constexpr char kNotInAreaListStop[] = "ERROR - Unable to find {}.DIR in DIRS.DAT!  ";
constexpr char kNotInAreaList[] = "ERROR - Unable to find {}.DIR in DIRS.DAT!\r\n";
constexpr char kProbablyMissing[] =
    "  Directory data file probably does not exist.  Can't process!\r\n";
constexpr char kNoDatabaseStop[] = "ERROR - Unable to open '{}{}.DIR'!  ";
constexpr char kMissingListName[] = "missing list";
constexpr char kAreasProgress[] = "Areas";

void SetAreaName(RunState& run, const std::string& name) {
  run.store.HoldText(HeldText::AreaName, name);
  run.area_name = name;
}

// The lookup threads of the run, which the content hashing uses as many of.
int RunThreads(const RunState& run) {
  return run.long_options.threads ? ThreadsOption(*run.long_options.threads)
                                  : DefaultLookupThreads(run.host->AvailableProcessors());
}

// Lists what the size updates did not find (--missing), then the files no
// record names (--orphans), then the duplicates (--duplicates), each to its
// file or to the console, and ends the run.
[[noreturn]] void FinishAreas(RunState& run) {
  ProgressLine* progress = run.progress_line ? &*run.progress_line : nullptr;
  if (progress != nullptr) progress->End();
  if (run.long_options.missing &&
      !WriteListLines(run, MissingListLines(run.missing), run.long_options.missing_file,
                      kMissingListName)) {
    run.failure_noted = true;
  }
  if (run.long_options.orphans &&
      !WriteOrphanList(run, run.orphans, run.long_options.orphans_file)) {
    run.failure_noted = true;
  }
  if (run.long_options.duplicates &&
      !WriteDuplicateList(run, &run.duplicates, run.board, RunThreads(run), progress,
                          run.long_options.duplicates_json, run.long_options.duplicates_file)) {
    run.failure_noted = true;
  }
  run.summary_due = run.long_options.keep_going;  // the run's end says how it went
  run.areas_finished = true;
  QuitRun(run);
}

// True iff area names are matched without regard to case (--area, --area-list).
bool AnyCaseNames(const RunState& run) {
  return run.long_options.area.has_value() || run.long_options.area_list.has_value();
}

// After a match in any case, the area goes by its name in DIRS.DAT.
void TakeAreaNameFromList(RunState& run, int found) {
  if (AnyCaseNames(run)) SetAreaName(run, AreaDirName(run.board.area_table[found - 1]));
}

// Runs the current area's pipeline, counts how it went and shows how far
// the areas have come, once the console's line is ended.
void TakeArea(RunState& run) {
  ++(ProcessArea(run) ? run.tally.done : run.tally.skipped);
  if (!run.progress_line) return;
  ++run.areas_taken;
  run.area_bytes_read += static_cast<uint64_t>(run.database.file_count + 1) * kFileRecordSize;
  if (!run.console_line_open) run.progress_line->Advance(run.areas_taken, run.area_bytes_read);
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
    PrintMessage(run, FillIn(kNotInAreaListStop, {run.area_name}));
    PrintMessage(run, kExiting);
    QuitRun(run);
  }
  TakeAreaNameFromList(run, found);
  if (ProbeFile(run.io, AreaDatabasePath(run)) == 0) {
    PrintMessage(run, FillIn(kNoDatabaseStop, {run.board.data_directory, run.area_name}));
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
      PrintMessage(run, FillIn(kNotInAreaList, {run.area_name}));
      PrintMessage(run, kProbablyMissing);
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

void SelectAreas(RunState& run) {
  run.areas_begun = true;
  if (run.long_options.add_orphans) run.upload_index = ReadUploadIndex(run);
  if (run.progress_line) {
    const bool all = run.options.run_mode == RunMode::AllAreas;
    run.progress_line->Begin(kAreasProgress, all ? static_cast<uint64_t>(run.board.area_count) : 0,
                             0);
  }
  switch (run.options.run_mode) {
    case RunMode::AllAreas: RunAllAreas(run);
    case RunMode::SingleArea: RunSingleArea(run);
    case RunMode::AreaList: RunAreaList(run);
  }
  QuitRun(run);
}

}  // namespace kordelan
