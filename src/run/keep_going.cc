// The end of a run that goes on past a failed area: the files closed, the
// summary line and the exit status.
#include "run/keep_going.h"

#include "run/run_state.h"
#include "runtime/text.h"

namespace kordelan {

namespace {

constexpr char kSummary[] = "Areas done: {}, skipped: {}. Records whose file was missing: {}.\r\n";

constexpr int kAllDone = 0;
constexpr int kNotAllDone = 1;
constexpr int kNotStarted = 2;

// A number as the console shows it: its digits, no blank before them.
std::string Digits(int64_t value) { return TrimLeft(IntegerText(value)); }

}  // namespace

std::string AreaSummaryLine(const AreaTally& tally) {
  return FillIn(kSummary,
                {Digits(tally.done), Digits(tally.skipped), Digits(tally.missing_records)});
}

int KeepGoingStatus(const RunState& run) {
  if (!run.areas_begun) return run.usage_shown && run.end_condition == 0 ? kAllDone : kNotStarted;
  if (run.end_condition != 0 || run.tally.skipped > 0) return kNotAllDone;
  return kAllDone;
}

}  // namespace kordelan
