// The end of a --recover run and its exit status.
#include "run/recovery_only.h"

#include <string>

#include "runtime/text.h"

namespace kordelan {

namespace {

constexpr char kNothingToRecover[] = "Nothing to recover.";

constexpr int kAllFinished = 0;
constexpr int kEntryKept = 1;
constexpr int kNotRecovered = 2;

}  // namespace

void EndRecoveryOnly(RunState& run) {
  run.recovery_reached = true;
  if (run.journal.finished == 0 && run.journal.held.empty()) {
    PrintMessage(run, std::string(kNothingToRecover) + kCrLf);
  }
  QuitRun(run);
}

int RecoveryOnlyStatus(const RunState& run) {
  if (run.journal.refused || (!run.recovery_reached && run.end_condition == 0)) {
    return run.usage_shown ? kAllFinished : kNotRecovered;
  }
  if (run.end_condition != 0 || !run.journal.held.empty()) return kEntryKept;
  return kAllFinished;
}

}  // namespace kordelan
