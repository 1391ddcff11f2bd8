// The end of a run that goes on past a failed area: its summary line.
#include "run/keep_going.h"

#include "runtime/text.h"

namespace kordelan {

namespace {

constexpr char kSummary[] = "Areas done: {}, skipped: {}. Records whose file was missing: {}.\r\n";

}  // namespace

std::string AreaSummaryLine(const AreaTally& tally) {
  return FillIn(kSummary, {DigitsText(tally.done), DigitsText(tally.skipped),
                           DigitsText(tally.missing_records)});
}

}  // namespace kordelan
