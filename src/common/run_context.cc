// The console every step of the run writes to, and the normal end of the run.
// Each message is written whole, with one write.
#include "common/run_context.h"

#include "common/conditions.h"
#include "common/stop_signals.h"

namespace kordelan {

const char kExiting[] = "Exiting...";

void PrintMessage(RunContext& run, const std::string& text) {
  EndRunIfStopped();
  ChannelWrite(run.io, run.console_channel, text);
  if (!text.empty()) run.console_line_open = text.back() != '\n';
}

void QuitRun(RunContext&) { throw RunEnded{kNoCondition}; }

}  // namespace kordelan
