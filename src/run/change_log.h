// The change log (--changes=FILE): one JSON object per line for each record
// an area's run changed, appended to FILE area by area and flushed to the
// disk once the area's write is settled, so that a run that fails or is
// killed later still leaves the lines of what it did. (A write that a
// failure leaves to the journal, which the next run finishes, has none.)
#ifndef RUN_CHANGE_LOG_H_
#define RUN_CHANGE_LOG_H_

#include <cstdint>
#include <string>
#include <vector>

#include "hostfs/conditions.h"
#include "maintenance/record_changes.h"
#include "runtime/run_context.h"

namespace kordelan {

// The log's open file: lines are written at `end`, its length so far.
struct ChangeLog {
  int fd = -1;
  int64_t end = 0;
  std::string path;  // as given, for the messages
};

// The line of `change` in area `area_name`, without its line end:
// {"area":..,"name":..,"old_position":..,"new_position":..,"old_size":..,
// "new_size":..,"old_actual_date":..,"new_actual_date":..}, texts from code
// page 437 as UTF-8, and null for each value of a side the record lacks (a
// new record has no old place, a removed one no new place).
std::string ChangeLogLine(const std::string& area_name, const RecordChange& change);

// Opens the host file `host_path` to append to, creating it when missing
// (the lines of earlier runs stay before this run's): no failure and `*log`
// set, or the failure that refused it.
Failure OpenChangeLog(RunContext& run, const std::string& host_path, ChangeLog* log);

// Appends the lines of `changes` in area `area_name` and flushes them to the
// disk; nothing for no changes. A failure ends the run, naming the log.
void AppendChanges(RunContext& run, ChangeLog& log, const std::string& area_name,
                   const std::vector<RecordChange>& changes);

// Closes the log, if open: no failure, or the close's.
Failure CloseChangeLog(RunContext& run, ChangeLog& log);

}  // namespace kordelan

#endif  // RUN_CHANGE_LOG_H_
