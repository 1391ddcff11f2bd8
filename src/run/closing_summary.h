// The closing summary of a run given any long option: one line after the
// last area that says what the run did and how long it took.
#ifndef RUN_CLOSING_SUMMARY_H_
#define RUN_CLOSING_SUMMARY_H_

#include <cstdint>
#include <string>

#include "run/keep_going.h"

namespace kordelan {

// "Areas: 928 done, 0 skipped. Records: 844,480; moved 412,003; sizes changed
// 1,204; added 0; removed 0. 2.1 s." and its line end: the counts of `tally`
// grouped by threes, `elapsed_ns` in seconds to the nearest tenth.
std::string ClosingSummaryLine(const AreaTally& tally, int64_t elapsed_ns);

}  // namespace kordelan

#endif  // RUN_CLOSING_SUMMARY_H_
