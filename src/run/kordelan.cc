// The run from start to end: start-up, the board's files, the areas, and the
// one trap that every end of the run passes through.
#include "run/kordelan.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>

#include "boarddata/board_paths.h"
#include "hostfs/conditions.h"
#include "hostfs/host_transfer.h"
#include "hostfs/stop_signals.h"
#include "run/area_selection.h"
#include "run/console.h"
#include "run/exit_status.h"
#include "run/recovery_only.h"
#include "run/startup.h"

namespace kordelan {

namespace {

// Carries one run from its invocation to its exit status. Missing hooks of the invocation get real
// defaults, then the steps in the try block share one RunState and follow each other in a fixed
// order. A step ends the run by throwing RunEnded, which skips the steps after it and reaches
// EndRun; the status is worked out only after that.
constexpr int kExitCode = 0;

}  // namespace

int RunKordelan(const Invocation& invocation) {
  Host* host = invocation.host != nullptr ? invocation.host : &RealHost();
  Environment environment = invocation.environment
                                ? invocation.environment
                                : [](const std::string&) { return std::optional<std::string>(); };
  // May be negative when the open fails; the run still starts with it, and the close at the end
  // tests for that.
  int working_fd = RetryInterrupted([&] {
    return host->OpenAt(AT_FDCWD, invocation.working_directory.c_str(), O_PATH | O_DIRECTORY, 0);
  });
  RunState run(host, working_fd, invocation.console_fd, environment);
  run.working_fd = working_fd;
  run.clock = invocation.clock ? invocation.clock : [] { return std::time(nullptr); };
  run.steady_clock = invocation.steady_clock ? invocation.steady_clock : [] {
    return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count());
  };
  run.started_at = run.steady_clock();
  if (invocation.guard_writes) {
    run.guard.Start();  // one that cannot be had stops the run before its first write
    run.journal.guard = &run.guard;
  }
  try {
    StartUp(run, invocation.arguments);
    if (run.long_options.given) {
      ProgressTerminal& terminal = invocation.progress_terminal != nullptr
                                       ? *invocation.progress_terminal
                                       : StandardErrorTerminal();
      MonotonicClock clock =
          invocation.progress_clock ? invocation.progress_clock : MonotonicClock(SteadyNanoseconds);
      // Made for every run with a long option, but run.progress points to it only when the console
      // descriptor is a terminal.
      run.progress_line.emplace(terminal, std::move(clock), !run.long_options.no_progress);
      if (::isatty(invocation.console_fd) == 1) run.progress = &*run.progress_line;
    }
    if (run.board.anchor_fd < 0) ReadChainFile(run, run.board);
    LockBoard(run, run.board.data_path);
    BecomeBoardOwner(run, working_fd);
    // Comes after the lock and before the area list is loaded, so the list is read after recovery.
    RecoverJournal(run, run.board.data_path, run.board.directory_fd, &run.journal,
                   run.long_options.dry_run, run.lock_wait_seconds);
    if (run.long_options.recover) EndRecoveryOnly(run);
    LoadAreaList(run, run.board);
    TakeBoardAreas(run);
    SelectAreas(run);
  } catch (const RunEnded& how) {
    // Kept in the run because LongFaceStatus reads it after the trap: nonzero once areas have
    // begun gives kExitNotAllDone.
    run.end_condition = how.failure.condition;
    EndRun(run, how);
  }
  if (working_fd >= 0) host->Close(working_fd);
  // A stop signal outranks the other statuses: SIGTERM, 15, returns kStoppedBySignal + 15.
  if (int signal = StopSignal(); signal != 0) return kStoppedBySignal + signal;
  if (run.long_options.recover) return RecoveryOnlyStatus(run);
  if (run.long_options.given) return LongFaceStatus(run);
  return kExitCode;
}

}  // namespace kordelan
