// The end of a --recover run and its exit status.
#include "run/recovery_only.h"

#include <string>

#include "run/exit_status.h"
#include "runtime/text.h"

namespace kordelan {

namespace {

constexpr char kNothingToRecover[] = "Nothing to recover.";

}  // namespace

void EndRecoveryOnly(RunState& run) {
  // Set before QuitRun, so that RecoveryOnlyStatus can tell a run that got through the journal
  // from one that stopped earlier with no end condition.
  run.recovery_reached = true;
  if (run.journal.finished == 0 && run.journal.held.empty()) {
    PrintMessage(run, std::string(kNothingToRecover) + kCrLf);
  }
  QuitRun(run);
}

int RecoveryOnlyStatus(const RunState& run) {
  // A refused journal outranks an end condition or held entries; a run that only showed its usage
  // still counts as success.
  if (run.journal.refused || (!run.recovery_reached && run.end_condition == 0)) {
    return run.usage_shown ? kExitAllDone : kExitNotStarted;
  }
  if (run.end_condition != 0 || !run.journal.held.empty()) return kExitNotAllDone;
  return kExitAllDone;
}

}  // namespace kordelan
