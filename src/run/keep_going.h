// Going on past a failed area (--keep-going), at the run's end: a summary
// line after the last area and an exit status that says how it went. (The
// area pipeline skips a failed area.)
#ifndef RUN_KEEP_GOING_H_
#define RUN_KEEP_GOING_H_

#include <cstdint>
#include <string>

namespace kordelan {

struct RunState;

// How the chosen areas went.
struct AreaTally {
  int done = 0;
  int skipped = 0;              // a failure, or a line that says why it was not processed
  int64_t missing_records = 0;  // records of the areas done whose file was not found
};

// The line after the last area: areas done and skipped, records missing.
std::string AreaSummaryLine(const AreaTally& tally);

// The exit status of a run with --keep-going: 0 every chosen area done; 1 an
// area skipped or a failure that ended the run; 2 the run stopped before its
// first area (the usage screen aside, which is 0).
int KeepGoingStatus(const RunState& run);

}  // namespace kordelan

#endif  // RUN_KEEP_GOING_H_
