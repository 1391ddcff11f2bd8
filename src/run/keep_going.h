// Going on past a failed area (--keep-going): a failure that belongs to one
// area skips it, its file left as it was, and the run takes the next one; a
// summary line after the last area and an exit status that says how it went.
#ifndef RUN_KEEP_GOING_H_
#define RUN_KEEP_GOING_H_

#include <cstdint>
#include <optional>
#include <string>

#include "boarddata/board_records.h"
#include "maintenance/maintain_database.h"
#include "report/listing_report.h"

namespace kordelan {

struct RunState;

// How the chosen areas went.
struct AreaTally {
  int done = 0;
  int skipped = 0;              // a failure, or a line that says why it was not processed
  int64_t missing_records = 0;  // records of the areas done whose file was not found
};

// What the whole maintenance of an area leaves for its end: the changes and,
// when a report is asked for, its block (or, for a listing document, its
// part), built before anything was written.
struct AreaWork {
  MaintenanceChanges changes;
  std::optional<ReportBlock> block;
  std::optional<std::string> listing_part;
};

// Works out the loaded area's records in memory and its report block, and
// only then writes the file once: whatever fails in the area itself fails
// before the file is touched, or in a write that puts it back.
AreaWork MaintainAreaWhole(RunState& run, const AreaRecord& area, const Maintenance& what);

// Appends the work's block or part to the report; a failure there is the
// whole run's.
void WriteAreaBlock(RunState& run, const AreaWork& work);

// Runs the pipeline for the run's current area. A failure that belongs to
// the area (not the journal's or the report's, nor a stop) releases what the
// area held, prints the area's line with the failure's number and the file's
// name, and the run goes on. True iff the area was done.
bool ProcessAreaOrSkip(RunState& run);

// Closes every channel but the console's, the report's first (its
// document's closing written before it).
void CloseFilesBeforeSummary(RunState& run);

// The line after the last area: areas done and skipped, records missing.
std::string AreaSummaryLine(const AreaTally& tally);

// The exit status of a run with --keep-going: 0 every chosen area done; 1 an
// area skipped or a failure that ended the run; 2 the run stopped before its
// first area (the usage screen aside, which is 0).
int KeepGoingStatus(const RunState& run);

}  // namespace kordelan

#endif  // RUN_KEEP_GOING_H_
