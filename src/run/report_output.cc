// Chooses between the text report and a listing document for each area's
// report: the one place the run's format decides how an area is written.
#include "run/report_output.h"

#include "boarddata/area_extended_descriptions.h"
#include "hostfs/conditions.h"
#include "report/listing_document.h"
#include "report/new_since.h"

namespace kordelan {

namespace {

// The report of the records that are shown, all of them.
AreaReport BuildShownReport(RunState& run, const AreaRecord& area,
                            const std::vector<FileRecord>& records,
                            const std::vector<bool>* found) {
  AreaReport report;
  if (!IsDocumentFormat(run.listing.format)) {
    report.block = BuildReportBlock(area, records);
    return report;
  }
  ListingArea listed{area, records, found};
  ExtendedDescriptions extended;
  if (run.listing.format == ListingFormat::FilesBbs) {
    extended = ReadAreaExtendedDescriptions(run, run.board, area);
    listed.extended = &extended;
  }
  report.listing_part = BuildListingPart(run.listing, listed);
  return report;
}

}  // namespace

AreaReport BuildAreaReport(RunState& run, const AreaRecord& area,
                           const std::vector<FileRecord>& records, const std::vector<bool>* found) {
  if (run.new_since_limit) {
    const RecordsShown shown = RecordsUploadedSince(records, found, *run.new_since_limit);
    if (shown.records.empty()) return {};  // the area is left out
    return BuildShownReport(run, area, shown.records, found != nullptr ? &shown.found : nullptr);
  }
  return BuildShownReport(run, area, records, found);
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
