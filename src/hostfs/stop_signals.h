// Ctrl-C, SIGTERM and SIGHUP never tear a board file: while a board file is
// written these signals wait (HeldStopSignals); once one has come, the run
// ends at its next check, a point where every file is whole.
#ifndef HOSTFS_STOP_SIGNALS_H_
#define HOSTFS_STOP_SIGNALS_H_

#include <signal.h>

namespace kordelan {

// Makes the stop signals note themselves instead of ending the process at
// once. Called by the program's entry only: a run inside a test process keeps
// the signals' default actions.
void InstallStopHandlers();

// The stop signal that has come during this process, or 0.
int StopSignal();

// Ends the run normally (RunEnded) when a stop signal has come. Called only
// where every board file is whole.
void EndRunIfStopped();

// Holds the stop signals back for its lifetime: a signal that comes
// meanwhile is noted when the hold ends.
class HeldStopSignals {
 public:
  HeldStopSignals();
  ~HeldStopSignals();
  HeldStopSignals(const HeldStopSignals&) = delete;
  HeldStopSignals& operator=(const HeldStopSignals&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace kordelan

#endif  // HOSTFS_STOP_SIGNALS_H_
