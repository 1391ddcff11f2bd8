// The console every step of the run writes to, and the normal end of the run.
// Each message is written whole, with one write.
#include "runtime/run_context.h"

#include "hostfs/conditions.h"
#include "hostfs/stop_signals.h"

namespace kordelan {

const char kExiting[] = "Exiting...";

void PrintMessage(RunContext& run, const std::string& text) {
  EndRunIfStopped();
  ConsoleReplay& replay = run.replay;
  if (replay.repeating) {
    if (replay.next < replay.said.size() && replay.said[replay.next] == text) {
      ++replay.next;
      return;  // said already, by the try before
    }
    replay.repeating = false;
  }
  if (replay.recording) replay.said.push_back(text);
  if (run.progress != nullptr) run.progress->Erase();
  ChannelWrite(run.io, run.console_channel, text);
  if (!text.empty()) run.console_line_open = text.back() != '\n';
  if (run.progress != nullptr && !run.console_line_open) run.progress->Redraw();
}

void QuitRun(RunContext&) { throw RunEnded{kNoCondition}; }

}  // namespace kordelan
