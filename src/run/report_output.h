// The report of an area in the run's format, built in memory from the
// records as the area's file holds them and then appended: the text
// report's block, or the area's part of a listing document. The one place
// the run's format decides how an area is reported.
#ifndef RUN_REPORT_OUTPUT_H_
#define RUN_REPORT_OUTPUT_H_

#include <optional>
#include <string>
#include <vector>

#include "boarddata/board_records.h"
#include "report/listing_report.h"
#include "run/run_state.h"

namespace kordelan {

struct AreaReport {
  std::optional<ReportBlock> block;         // the text report's
  std::optional<std::string> listing_part;  // a listing document's
};

// The report of `records`, titled from `area`; `found` is the size update's
// for each record, when it looked the files up. With --new-since only the
// records uploaded since then are reported, and an area with none has no
// report (neither optional is set). A text block that meets a field without
// its end holds the pieces before it and the failure; a document's part is
// whole, or the failure ends the run here (an area's .ext that FILES.BBS
// lines show but that cannot be read included).
AreaReport BuildAreaReport(RunState& run, const AreaRecord& area,
                           const std::vector<FileRecord>& records, const std::vector<bool>* found);

// The failure the text block met (0 when none, or for a document's part).
int AreaReportFailure(const AreaReport& report);

// Appends the report to the run's report file; any failure there, the
// block's own included after its pieces, is the whole run's.
void AppendAreaReport(RunState& run, const AreaReport& report);

}  // namespace kordelan

#endif  // RUN_REPORT_OUTPUT_H_
