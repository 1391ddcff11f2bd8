// The end of a run that goes on past a failed area: the files closed, the
// summary line and the exit status.
#include "run/keep_going.h"

#include "run/exit_status.h"
#include "run/run_state.h"
#include "runtime/text.h"

namespace kordelan {

namespace {

constexpr char kSummary[] = "Areas done: {}, skipped: {}. Records whose file was missing: {}.\r\n";

}  // namespace

std::string AreaSummaryLine(const AreaTally& tally) {
  return FillIn(kSummary, {DigitsText(tally.done), DigitsText(tally.skipped),
                           DigitsText(tally.missing_records)});
}

int KeepGoingStatus(const RunState& run) {
  if (!run.areas_begun)
    return run.usage_shown && run.end_condition == 0 ? kExitAllDone : kExitNotStarted;
  if (run.end_condition != 0 || run.tally.skipped > 0) return kExitNotAllDone;
  return kExitAllDone;
}

}  // namespace kordelan
