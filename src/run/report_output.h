// The report of an area in the run's format: the text report as it has
// always been written, or the area's part of a listing document.
#ifndef RUN_REPORT_OUTPUT_H_
#define RUN_REPORT_OUTPUT_H_

#include <optional>
#include <vector>

#include "boarddata/board_records.h"
#include "run/run_state.h"

namespace kordelan {

// Appends the loaded database's block (WriteReport) or part (WriteListing),
// titled from `area`, to the run's report. `found` is the size update's, for
// each record in the database's order, when it looked the files up.
void WriteAreaReport(RunState& run, const AreaRecord& area, bool reread_records,
                     const std::optional<std::vector<bool>>& found);

}  // namespace kordelan

#endif  // RUN_REPORT_OUTPUT_H_
