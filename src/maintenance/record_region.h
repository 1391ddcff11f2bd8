// The writes of an area's .DIR: its record region (records 2 onward) in
// place, or the whole file with a new header record and another number of
// records, through the journal, never leaving a record lost or doubled.
#ifndef MAINTENANCE_RECORD_REGION_H_
#define MAINTENANCE_RECORD_REGION_H_

#include <vector>

#include "boarddata/board_records.h"
#include "boarddata/file_database.h"
#include "boarddata/journal.h"
#include "runtime/run_context.h"

namespace kordelan {

// How the write of an area's region went, when it did not end the run.
enum class RegionWrite {
  Written,
  // The last look found the file changed since it was read (by a writer
  // that ignores the lock): nothing was written, and the area is to be read
  // again.
  ChangedBeforeWrite,
  // The file's length changed while the region was written: the loaded
  // records were put back, as much of them as the new length holds.
  ChangedDuringWrite,
  // The run's guard has ended: nothing was written, and nothing more may be.
  GuardEnded,
};

// Writes `records` (as many as the loaded database holds) over records 2
// onward of its file, through `journal`, once a last look has found the
// file as it was read. When the write fails, the records of the load order
// are written back (a few tries) before the failure ends the run, so the
// file holds every record exactly once whatever happens; a stop signal
// waits until then.
RegionWrite WriteRecordRegion(RunContext& run, const FileDatabase& database, Journal& journal,
                              const std::vector<FileRecord>& records);

// Writes the loaded `database`'s file anew as `header` followed by
// `records`, any number of them (the file's length changes with it),
// through `journal`, once a last look has found the file as it was read.
// The header is the caller's, written as given: its count (byte 140) is to
// say records.size(), since a later load of a header with the board's
// marker waits for a length that agrees with it. `database` is as
// LoadDatabase left it (kNoFileRecords included: its table then empty).
// Only the bytes from the first that differs on are written, and a file
// that shrinks is cut. The same header with as many records as were loaded
// is written as WriteRecordRegion writes it. Outcomes as WriteRecordRegion's
// (ChangedDuringWrite: the file's length is not the one written once it is
// flushed; as much of the loaded file is put back as that length holds).
// When the write fails, the loaded file is put back, its length included
// (a few tries), before the failure ends the run; one that cannot be put
// back ends the run with the journal's entry kept.
RegionWrite WriteDatabaseFile(RunContext& run, const FileDatabase& database, Journal& journal,
                              const FileRecord& header, const std::vector<FileRecord>& records);

}  // namespace kordelan

#endif  // MAINTENANCE_RECORD_REGION_H_
