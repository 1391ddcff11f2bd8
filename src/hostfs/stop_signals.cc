// The stop signals' handler notes the signal and nothing else; the run looks
// at the note at points where every file is whole and ends there.
#include "hostfs/stop_signals.h"

#include "hostfs/conditions.h"

namespace kordelan {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t stop_signal = 0;

void NoteStopSignal(int signal) {
  if (stop_signal == 0) stop_signal = signal;
}

sigset_t StopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kStopSignals) sigaddset(&set, signal);
  return set;
}

}  // namespace

void InstallStopHandlers() {
  struct sigaction action {};
  action.sa_handler = NoteStopSignal;
  action.sa_mask = StopSignalSet();  // one note at a time
  action.sa_flags = SA_RESTART;
  for (int signal : kStopSignals) ::sigaction(signal, &action, nullptr);
}

int StopSignal() { return stop_signal; }

void EndRunIfStopped() {
  if (stop_signal != 0) throw RunEnded{kNoCondition};
}

HeldStopSignals::HeldStopSignals() {
  sigset_t set = StopSignalSet();
  ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

HeldStopSignals::~HeldStopSignals() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace kordelan
