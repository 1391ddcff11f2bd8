// The one write of an area's record region: records 2 onward of its .DIR, in
// place, through the journal, never leaving a record lost or doubled.
#ifndef MAINTENANCE_RECORD_REGION_H_
#define MAINTENANCE_RECORD_REGION_H_

#include <vector>

#include "boarddata/board_records.h"
#include "boarddata/file_database.h"
#include "boarddata/journal.h"
#include "common/run_context.h"

namespace kordelan {

// Writes `records` (as many as the loaded database holds) over records 2
// onward of its file, through `journal`. When the write fails, the records
// of the load order are written back (a few tries) before the failure ends
// the run, so the file holds every record exactly once whatever happens; a
// stop signal waits until then.
void WriteRecordRegion(RunContext& run, const FileDatabase& database, Journal& journal,
                       const std::vector<FileRecord>& records);

}  // namespace kordelan

#endif  // MAINTENANCE_RECORD_REGION_H_
