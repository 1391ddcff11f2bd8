// A run that goes on past a failed area: the area's work is done in memory
// before its file is written, and a failure that belongs to it is caught at
// the area's end, where what the area held is given back.
#include "run/keep_going.h"

#include <cstring>

#include "boarddata/file_database.h"
#include "hostfs/conditions.h"
#include "maintenance/size_update.h"
#include "run/area_selection.h"
#include "run/run_state.h"
#include "runtime/text.h"

namespace kordelan {

namespace {

constexpr char kSkippedStart[] = "ERROR #";
constexpr char kFailureStart[] = " (";
constexpr char kFailureEnd[] = ")";
constexpr char kAtLookup[] = " at ";
constexpr char kFileGap[] = ", ";
constexpr char kSkippedEnd[] = " unchanged: area skipped.";
constexpr char kAreasDone[] = "Areas done: ";
constexpr char kSkipped[] = ", skipped: ";
constexpr char kMissingRecords[] = ". Records whose file was missing: ";
constexpr char kSummaryEnd[] = ".";

constexpr int kAllDone = 0;
constexpr int kNotAllDone = 1;
constexpr int kNotStarted = 2;

// A number as the console shows it: its digits, no blank before them.
std::string Digits(int64_t value) { return TrimLeft(IntegerText(value)); }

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
  return failure.condition != kNoCondition && !failure.run_wide;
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
  run.trapped_error = 0;
}

// The area's line for `condition`, ending the line the console is on.
std::string SkippedLine(const RunState& run, int condition) {
  std::string lookup = run.failed_lookup.empty() ? "" : kAtLookup + run.failed_lookup;
  return JoinText({kSkippedStart, Digits(condition), kFailureStart, ConditionText(condition),
                   kFailureEnd, lookup, kFileGap, run.board.data_directory, run.area_name,
                   kDatabaseExtension, kSkippedEnd, kCrLf});
}

// Builds the report's block of `records`, or their part of the listing
// document, into `work`.
void BuildAreaReport(const RunState& run, const AreaRecord& area,
                     const std::vector<FileRecord>& records, const std::vector<bool>* found,
                     AreaWork* work) {
  if (IsDocumentFormat(run.listing.format)) {
    work->listing_part = BuildListingPart(run.listing, {area, records, found});
  } else {
    work->block = BuildReportBlock(area, records);
  }
}

}  // namespace

AreaWork MaintainAreaWhole(RunState& run, const AreaRecord& area, const Maintenance& what) {
  AreaWork work;
  const bool report = run.options.report_requested;
  if (!what.sort && !what.update_sizes) {
    if (report) BuildAreaReport(run, area, run.database.file_table, nullptr, &work);
    return work;
  }
  MaintenancePlan plan = PlanMaintenance(run, run.database, what);
  work.changes = plan.changes;
  if (plan.lookups.failure != 0) {
    run.failed_lookup = FailedLookupName(plan, what);
  } else if (report) {
    const std::optional<std::vector<bool>>& found = plan.changes.found;
    BuildAreaReport(run, area, plan.records, found ? &*found : nullptr, &work);
  }
  work.changes.written = CarryOutMaintenance(run, run.database, run.journal, what, std::move(plan));
  return work;
}

void WriteAreaBlock(RunState& run, const AreaWork& work) {
  AsRunFailure([&] {
    if (work.listing_part) {
      WriteListingPart(run, run.report_file, &run.listing, *work.listing_part);
    } else {
      WriteReportBlock(run, run.report_file, *work.block);
    }
  });
}

bool ProcessAreaOrSkip(RunState& run) {
  try {
    return ProcessArea(run);
  } catch (const RunEnded& failure) {
    if (!IsAreaFailure(failure)) throw;
    ReleaseArea(run);
    PrintMessage(run, SkippedLine(run, failure.condition));
    run.failed_lookup.clear();
    return false;
  }
}

void CloseFilesBeforeSummary(RunState& run) {
  EndListing(run, run.report_file, &run.listing);
  CloseChannel(run.io, run.report_file);
  run.report_file = 0;
  for (int number = 1; number <= kMaxChannel; ++number) {
    if (number != run.console_channel) CloseChannel(run.io, number);
  }
  run.board.area_list_channel = 0;
  run.database.database_channel = 0;
}

std::string AreaSummaryLine(const AreaTally& tally) {
  return JoinText({kAreasDone, Digits(tally.done), kSkipped, Digits(tally.skipped), kMissingRecords,
                   Digits(tally.missing_records), kSummaryEnd, kCrLf});
}

int KeepGoingStatus(const RunState& run) {
  if (!run.areas_begun) return run.usage_shown && run.end_condition == 0 ? kAllDone : kNotStarted;
  if (run.end_condition != 0 || run.tally.skipped > 0) return kNotAllDone;
  return kAllDone;
}

}  // namespace kordelan
