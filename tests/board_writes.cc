// A run's context for the length-changing writers, on a fixture's board.
#include "board_writes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <optional>

#include "hostfs/conditions.h"
#include "hostfs/host_transfer.h"
#include "runtime/channel.h"

namespace kordelan::testing {

// Opens the board's root and its DATA directory, builds a run on them and lends it to the
// callback. Setup and callback share one try block, so a RunEnded from either becomes the returned
// condition and the closing steps still follow.
int RunBoardWrites(const BoardFixture& board, Host* host, const std::string& area,
                   WriteGuard* guard, const std::function<void(BoardWrites&)>& writes) {
  Host& used = host != nullptr ? *host : RealHost();
  // Goes through the host so that one which maps descriptors to paths, as RecordingHost does, can
  // name files opened under this one.
  const int working = RetryInterrupted(
      [&] { return used.OpenAt(AT_FDCWD, board.root().c_str(), O_PATH | O_DIRECTORY, 0); });
  const int data = RetryInterrupted(
      [&] { return used.OpenAt(working, "DATA", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); });
  const int console = ::memfd_create("console", MFD_CLOEXEC);
  int ended = 0;
  {
    // The inner scope destroys the context, journal and database while their descriptors are still
    // open.
    RunContext run(&used, working, console,
                   [](const std::string&) { return std::optional<std::string>(); });
    Journal journal;
    journal.guard = guard;
    FileDatabase database;
    try {
      run.console_channel = LowestFreeChannel(run.io);
      OpenChannel(run.io, "O", run.console_channel, "CONS:");
      // Must precede the load: finishing an entry left in the journal can change the .DIR about to
      // be read.
      RecoverJournal(run, kBoardDataDirectory, data, &journal, /*dry_run=*/false,
                     /*lock_wait_seconds=*/0);
      if (!area.empty()) LoadDatabase(run, kBoardDataDirectory, area, database, 0);
      BoardWrites state{run, journal, database};
      writes(state);
    } catch (const RunEnded& how) {
      ended = how.failure.condition;
    }
    CloseAllChannels(run.io);
    CloseJournal(run, journal);
  }
  ::close(console);
  used.Close(data);
  used.Close(working);
  return ended;
}

}  // namespace kordelan::testing
