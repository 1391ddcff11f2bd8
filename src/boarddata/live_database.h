// An area's .DIR on a board that runs while this program does. The board
// takes an exclusive flock on every open of the file and lets it go at
// close; a save writes every record from offset 0 under that lock and cuts
// the file to its new length by path after letting it go. The program takes
// the same lock from an area's first read to its settled write, reads only
// a length the board has finished with, and looks once more before it
// writes that the file is still as it was read.
#ifndef BOARDDATA_LIVE_DATABASE_H_
#define BOARDDATA_LIVE_DATABASE_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "boarddata/file_database.h"
#include "runtime/run_context.h"

namespace kordelan {

using LockDeadline = std::chrono::steady_clock::time_point;

// The moment a wait of `seconds` that begins now gives up.
LockDeadline LockDeadlineIn(int seconds);

enum class DatabaseLock {
  Held,   // this run holds the lock on the channel's descriptor
  InUse,  // another process held it until the deadline
};

// Takes the exclusive lock on the file open on random channel `number`,
// asking without waiting and again every few milliseconds until `deadline`
// (one try when it has passed). The channel lets it go before it closes.
// A host that cannot lock at all (a file system without flock) counts as
// Held: the run goes on as it would without the board.
DatabaseLock LockDatabaseFile(RunContext& run, int number, LockDeadline deadline);
// As LockDatabaseFile, for a descriptor of the run's own; the caller lets
// the lock go (UnlockDatabaseDescriptor) before it closes it.
DatabaseLock LockDatabaseDescriptor(RunContext& run, int fd, LockDeadline deadline);
void UnlockDatabaseDescriptor(RunContext& run, int fd);

// How long at most a load waits for the cut of a save (within the area's
// deadline): the board cuts the file a moment after it lets it go, so a
// disagreement that lasts longer is a save the board never finished, and
// the file is taken as it stands.
constexpr std::chrono::seconds kMostSettleWait{2};

// The length of the file on channel `number` once it is one the board has
// finished saving: a header that holds the board's marker and a count that
// the length disagrees with belongs to a save whose cut is still to come,
// so the length is taken again every few milliseconds until they agree, or
// until `deadline` or kMostSettleWait has passed. -1 when the length cannot
// be had.
int64_t SettledDatabaseLength(RunContext& run, int number, LockDeadline deadline);

// What the last look before a write finds.
constexpr int kDatabaseChanged = -1;

// No failure when the file of the loaded `database` still has the length it
// was loaded with and holds the loaded records (nothing that ignores the
// lock has written it since); kDatabaseChanged when it does not; otherwise
// the host failure that kept it from being read.
Failure LookAgainAtDatabase(RunContext& run, const FileDatabase& database);

// Reads the header record of the loaded `database`'s file into `header`:
// no failure, or the host's (EIO for a file shorter than a record).
Failure ReadDatabaseHeader(RunContext& run, const FileDatabase& database, FileRecord* header);

// The length of the loaded database's file now, or -1 when it cannot be
// had.
int64_t CurrentDatabaseLength(RunContext& run, const FileDatabase& database);

// The console lines of an area left alone because of the board.
std::string InUseLine(const std::string& database_name);
std::string KeepsChangingLine(const std::string& database_name);
std::string ChangedWhileWrittenLine(const std::string& database_name);

}  // namespace kordelan

#endif  // BOARDDATA_LIVE_DATABASE_H_
