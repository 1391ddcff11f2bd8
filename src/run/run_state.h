// The state of one run, composed from the layers below: the shared run
// context, the options, the board's data, the report channel and the area
// being processed with its loaded database.
#ifndef RUN_RUN_STATE_H_
#define RUN_RUN_STATE_H_

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "boarddata/area_directory.h"
#include "boarddata/board_paths.h"
#include "boarddata/database_backup.h"
#include "boarddata/file_database.h"
#include "boarddata/journal.h"
#include "boarddata/write_guard.h"
#include "maintenance/duplicate_scan.h"
#include "report/listing_document.h"
#include "run/change_log.h"
#include "run/keep_going.h"
#include "run/long_options.h"
#include "run/missing_list.h"
#include "run/options.h"
#include "run/orphan_list.h"
#include "run/report_replacement.h"
#include "run/upload_index.h"
#include "runtime/progress_line.h"
#include "runtime/run_context.h"

namespace kordelan {

struct RunState : RunContext {
  using RunContext::RunContext;

  // Set once the run's unrecoverable message is shown: the run prints no
  // second one, not even for a failure while its channels are closed.
  bool final_message_printed = false;

  LongOptions long_options;
  std::string command_text;
  RunOptions options;
  int report_file = 0;
  int working_fd = -1;            // the working directory, where the board's owner may be found
  std::function<time_t()> clock;  // the run's clock
  std::function<int64_t()> steady_clock;  // the run's steady clock, in nanoseconds
  int64_t started_at = 0;                 // the steady clock when the run began
  std::string board_name;                 // a WWIV 5 board's systemname (--board), UTF-8
  std::string sysop_name;                 // its sysopname, as config.json gives it
  ReportReplacement report_replacement;   // --report: its temporary file
  ListingDocument listing;                // the report as a document (--format), if it is one
  // The earliest upload time the report shows (--new-since); none: all.
  std::optional<int64_t> new_since_limit;

  BoardData board;
  bool lock_settled = false;  // the lock is held, or known to be busy or out of reach
  int lock_wait_seconds = kDefaultLockWaitSeconds;  // each area's wait for the board (--lock-wait)
  Journal journal;
  WriteGuard guard;         // with the program's entry's runs: it finishes what a kill left
  DatabaseBackups backups;  // the .DIR files backed up so far (--backup)
  std::string area_name;
  int area_index = 0;
  FileDatabase database;
  // Where the area's files are looked up, while it is updated.
  AreaDirectory area_directory;
  // What each area's size update did not find (--missing).
  std::vector<AreaMissing> missing;
  // Each area's directory as --orphans listed it.
  std::vector<AreaOrphans> orphans;
  // The other areas, as --add-orphans needs to know them.
  UploadIndex upload_index;
  // What --duplicates gathered from each area.
  DuplicateScan duplicates;
  // The line that shows long work on standard error (long face only).
  std::optional<ProgressLine> progress_line;
  uint64_t areas_taken = 0;      // for the progress line
  uint64_t area_bytes_read = 0;  // the .DIR bytes of those areas
  ChangeLog change_log;          // --changes

  // How the run went, for the summary and the exit status (--keep-going).
  bool usage_shown = false;
  bool areas_begun = false;       // start-up is over: the first area is next
  bool recovery_reached = false;  // --recover: the journal was read and finished
  bool areas_finished = false;    // every chosen area was taken, and the lists written
  bool failure_noted = false;     // a failure the run went on after: an output not written,
                                  // an area directory that could not be read
  int end_condition = 0;          // the failure that ended the run, or 0
  bool summary_due = false;       // every area was taken: the end prints the summary (--keep-going)
  AreaTally tally;
  std::string failed_lookup;  // the lookup name of an area's failing lookup, while it is shown
};

}  // namespace kordelan

#endif  // RUN_RUN_STATE_H_
