// A run that changes two board files' lengths, in the working directory's
// board: area A's .DIR gains a record at record 1 (its header's count
// raised), then its .ext gains an entry at its end, each through the
// journal and with a guard, as the program's own writes are made. Killed
// anywhere, it leaves the files for the guard and the next run.
//   length_change_run
#include <fcntl.h>
#include <signal.h>

#include <optional>
#include <string>
#include <vector>

#include "boarddata/file_database.h"
#include "boarddata/journal.h"
#include "boarddata/small_board_file.h"
#include "boarddata/write_guard.h"
#include "hostfs/host.h"
#include "hostfs/host_transfer.h"
#include "maintenance/record_region.h"
#include "runtime/channel.h"
#include "runtime/coding.h"

namespace {

constexpr char kDataDirectory[] = "DATA\\";
constexpr char kExtName[] = "A.EXT";

// The record the run adds: the area's last one with its first byte 'N'.
kordelan::FileRecord AddedRecord(const std::vector<kordelan::FileRecord>& records) {
  kordelan::FileRecord added = records.back();
  added[0] = 'N';
  return added;
}

}  // namespace

int main() {
  using namespace kordelan;
  ::signal(SIGPIPE, SIG_IGN);
  WriteGuard guard;
  if (!guard.Start()) return 2;
  Host& host = RealHost();
  const int working =
      RetryInterrupted([&] { return host.OpenAt(AT_FDCWD, ".", O_PATH | O_DIRECTORY, 0); });
  const int data = RetryInterrupted(
      [&] { return host.OpenAt(working, "DATA", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); });
  RunContext run(&host, working, 1,
                 [](const std::string&) { return std::optional<std::string>(); });
  Journal journal;
  journal.guard = &guard;
  FileDatabase database;
  int status = 0;
  try {
    run.console_channel = LowestFreeChannel(run.io);
    OpenChannel(run.io, "O", run.console_channel, "CONS:");
    RecoverJournal(run, kDataDirectory, data, &journal, false, 0);
    if (LoadDatabase(run, kDataDirectory, "A", database, 0) < 1) return 3;
    std::vector<FileRecord> records = {AddedRecord(database.file_table)};
    records.insert(records.end(), database.file_table.begin(), database.file_table.end());
    FileRecord header{};
    size_t got = 0;
    ReadAllAt(host, FindChannel(run.io, database.database_channel)->fd, header.data(),
              header.size(), 0, &got);
    WriteInt32(&header[kDatabaseCountOffset], static_cast<int32_t>(records.size()));
    if (WriteDatabaseFile(run, database, journal, header, records) != RegionWrite::Written) {
      status = 4;
    }
    SmallBoardFile ext;
    if (ReadSmallBoardFile(run, journal, kExtName, LockDeadlineIn(0), &ext) || status != 0) {
      status = 5;
    } else {
      const std::string text(600, 'n');
      std::string entry = "NEW     .ZIP";
      entry.resize(13, '\0');
      entry += static_cast<char>(text.size() & 0xFF);
      entry += static_cast<char>(text.size() >> 8);
      if (WriteSmallBoardFile(run, journal, ext, ext.bytes + entry + text) !=
          SmallFileWrite::Written) {
        status = 6;
      }
      CloseSmallBoardFile(run, ext);
    }
  } catch (const RunEnded&) {
    status = 7;
  }
  CloseAllChannels(run.io);
  CloseJournal(run, journal);
  host.Close(data);
  host.Close(working);
  return status;
}
