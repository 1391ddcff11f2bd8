// A small board file of the data directory that has no header record (an
// area's .ext of extended descriptions, allow.dat), read whole and written
// anew under the board's lock through the journal. The caller computes the
// new bytes from the old ones while it holds the file; it chooses the order
// of this file's write and its .DIR's, whose lock it holds meanwhile.
#ifndef BOARDDATA_SMALL_BOARD_FILE_H_
#define BOARDDATA_SMALL_BOARD_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "boarddata/journal.h"
#include "boarddata/live_database.h"
#include "runtime/run_context.h"

namespace kordelan {

// The most bytes such a file is read with: its old and new bytes must fit
// in one journal entry. A WWIV .ext entry holds at most 9,999 bytes of text.
constexpr int64_t kMostSmallBoardFileBytes = 16 << 20;

enum class SmallFileState {
  Read,           // open, locked, and its bytes read whole
  Missing,        // no such file: it is made by the first write
  InUse,          // the board held its lock until the deadline
  HeldByJournal,  // an entry this run keeps names it: leave it alone
  TooLarge,       // longer than kMostSmallBoardFileBytes: left alone
};

struct SmallBoardFile {
  std::string name;  // its name in the data directory, as the caller gave it ("A.EXT")
  std::string path;  // its expanded name ("C:\DATA\A.EXT")
  int fd = -1;       // open and locked while Read
  SmallFileState state = SmallFileState::Missing;
  std::string bytes;  // its whole content; empty when Missing
};

// Opens the file `name` of the journal's data directory, takes the board's
// exclusive lock on it (asked for until `deadline`, as LockDatabaseDescriptor)
// and reads it whole into `file`: no failure, `file->state` saying what was
// found; or the failure (nothing is left open). The file of a name
// already taken is closed first.
Failure ReadSmallBoardFile(RunContext& run, const Journal& journal, const std::string& name,
                           LockDeadline deadline, SmallBoardFile* file);

enum class SmallFileWrite {
  Written,
  // The file is no longer what was read (or a missing one has been made
  // since): nothing was written; the caller reads it again.
  ChangedBeforeWrite,
  // Its length changed while it was written, by a writer that ignores the
  // lock: as much of the bytes read was put back as that length holds.
  ChangedDuringWrite,
  // The run's guard has ended: nothing was written, and nothing more may be.
  GuardEnded,
};

// Writes `new_bytes` as the whole content of `file` (Read, or Missing: then
// it is made first with O_CREAT|O_EXCL, mode 0666 less the umask, in the
// data directory by its descriptor and never through a link, and the
// directory flushed), once a last look finds it as it was read: its bytes
// from the first that differs on reach it through the journal, it is cut
// to its new length and flushed, and the entry is retired. A write that
// fails puts the old bytes and length back (a few tries) and ends the run;
// one that cannot be put back ends the run with the entry kept for the
// guard or the next run. A stop signal waits until the file is whole.
SmallFileWrite WriteSmallBoardFile(RunContext& run, Journal& journal, SmallBoardFile& file,
                                   std::string_view new_bytes);

// Lets the file's lock go and closes it; nothing when it is not open.
void CloseSmallBoardFile(RunContext& run, SmallBoardFile& file);

}  // namespace kordelan

#endif  // BOARDDATA_SMALL_BOARD_FILE_H_
