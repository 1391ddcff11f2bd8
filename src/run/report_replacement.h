// The long face's report (--report) is written to a temporary file beside
// its target and put in the target's place only when the run reached its
// end, so that yesterday's listing survives a run that failed.
#ifndef RUN_REPORT_REPLACEMENT_H_
#define RUN_REPORT_REPLACEMENT_H_

#include <optional>
#include <string>
#include <vector>

#include "boarddata/board_owner.h"
#include "boarddata/board_records.h"
#include "hostfs/host_peek.h"
#include "hostfs/replacement_file.h"

namespace kordelan {

struct RunState;

struct ReportReplacement {
  bool active = false;  // the report is written to `file`'s temporary
  ReplacementFile file;
  std::optional<FileIdentity> directory;  // the target's directory
  std::string named_by;                   // the .DIR of a record that names the target, if any
};

// Opens the report `host_path` on channel `number` as its temporary file;
// a target that is no regular file, or whose directory takes no new file,
// is opened in place as before. Returns the failure that kept the channel
// closed, raising nothing.
// A run that will take `later_owner`'s ids before its end writes in place a
// target whose directory that user could not rename in.
Failure OpenReplacedReport(RunState& run, int number, const std::string& host_path,
                           const std::optional<BoardOwner>& later_owner);

// Notes whether a record of the area `database_name`, whose files are looked
// up behind `lookup_prefix`, names the report's target file.
void NoteRecordsNamingReport(RunState& run, const std::vector<FileRecord>& records,
                             const std::string& lookup_prefix, const std::string& database_name);

// At the run's end, once the report's channel is closed: the temporary file
// takes the target's place when the run `finished`, else it is removed.
// Returns the console line that says what became of it ("" for none), and
// sets `*failed` when the report could not be put in place.
std::string SettleReplacedReport(RunState& run, bool finished, bool* failed);

}  // namespace kordelan

#endif  // RUN_REPORT_REPLACEMENT_H_
