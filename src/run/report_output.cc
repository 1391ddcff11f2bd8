// Chooses between the text report and a listing document for each area's
// report: the one place the run's format decides how an area is written.
#include "run/report_output.h"

#include "report/listing_document.h"
#include "report/listing_report.h"

namespace kordelan {

void WriteAreaReport(RunState& run, const AreaRecord& area, bool reread_records,
                     const std::optional<std::vector<bool>>& found) {
  if (!IsDocumentFormat(run.listing.format)) {
    WriteReport(run, run.report_file, area, run.database, reread_records);
    return;
  }
  WriteListing(run, run.report_file, &run.listing, area, run.database, reread_records,
               found ? &*found : nullptr);
}

}  // namespace kordelan
