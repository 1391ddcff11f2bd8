// Chooses between the text report and a listing document for each area's
// report: the one place the run's format decides how an area is written.
#include "run/report_output.h"

#include "hostfs/conditions.h"
#include "report/listing_document.h"

namespace kordelan {

AreaReport BuildAreaReport(const RunState& run, const AreaRecord& area,
                           const std::vector<FileRecord>& records, const std::vector<bool>* found) {
  AreaReport report;
  if (IsDocumentFormat(run.listing.format)) {
    report.listing_part = BuildListingPart(run.listing, {area, records, found});
  } else {
    report.block = BuildReportBlock(area, records);
  }
  return report;
}

int AreaReportFailure(const AreaReport& report) { return report.block ? report.block->failure : 0; }

void AppendAreaReport(RunState& run, const AreaReport& report) {
  AsRunFailure([&] {
    if (report.listing_part) {
      WriteListingPart(run, run.report_file, &run.listing, *report.listing_part);
    } else if (report.block) {
      WriteReportBlock(run, run.report_file, *report.block);
    }
  });
}

}  // namespace kordelan
