// Going on past a failed area (--keep-going), at the run's end: a summary
// line after the last area. (The area pipeline skips a failed area.)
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
  // What the areas done hold and what their run changed (in a dry run: would
  // change), for the closing summary.
  int64_t records = 0;
  int64_t moved = 0;    // record places that hold another record
  int64_t resized = 0;  // records whose size changed
  int64_t added = 0;    // records made for files that had none
  int64_t removed = 0;  // records dropped
};

// The line after the last area: areas done and skipped, records missing.
std::string AreaSummaryLine(const AreaTally& tally);

}  // namespace kordelan

#endif  // RUN_KEEP_GOING_H_
