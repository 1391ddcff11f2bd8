// The closing summary's line, built whole from the run's tally and its time.
#include "run/closing_summary.h"

#include "runtime/text.h"

namespace kordelan {

namespace {

constexpr char kSummary[] =
    "Areas: {} done, {} skipped. Records: {}; moved {}; sizes changed {}; added {}; removed {}. "
    "{}.{} s.\r\n";
constexpr int64_t kNanosecondsPerTenth = 100'000'000;
constexpr int64_t kTenthsPerSecond = 10;

}  // namespace

std::string ClosingSummaryLine(const AreaTally& tally, int64_t elapsed_ns) {
  // Adding half a tenth before the division rounds to the nearest: 49,999,999 ns gives 0 tenths
  // and 50,000,000 gives 1. A negative time, from a clock that went back, counts as 0.
  const int64_t tenths =
      elapsed_ns <= 0 ? 0 : (elapsed_ns + kNanosecondsPerTenth / 2) / kNanosecondsPerTenth;
  // The tenths are split into whole seconds and one digit: 21 tenths become 2 and 1, shown as
  // "2.1".
  return FillIn(kSummary,
                {GroupedDigitsText(tally.done), GroupedDigitsText(tally.skipped),
                 GroupedDigitsText(tally.records), GroupedDigitsText(tally.moved),
                 GroupedDigitsText(tally.resized), GroupedDigitsText(tally.added),
                 GroupedDigitsText(tally.removed), GroupedDigitsText(tenths / kTenthsPerSecond),
                 DigitsText(tenths % kTenthsPerSecond)});
}

}  // namespace kordelan
