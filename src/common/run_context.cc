// The console every step of the run writes to, and the normal end of the run.
// Each message is written whole, with one write.
#include "common/run_context.h"

#include "common/conditions.h"

namespace kordelan {

const char kExiting[] = "Exiting...";

void PrintMessage(RunContext& run, const std::string& text) {
  ChannelWrite(run.io, run.console_channel, text);
}

void QuitRun(RunContext&) { throw RunEnded{kNoCondition}; }

}  // namespace kordelan
