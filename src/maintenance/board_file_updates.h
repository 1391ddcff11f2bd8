// The board files beside an area's .DIR that follow its records when
// records come and go: the area's .ext of extended descriptions and, on a
// WWIV 5 board, allow.dat, the names the board holds. Each is read and
// written whole under the board's lock through the journal. An .ext never
// holds an entry whose record is not in the .DIR: the entries of records
// that go leave before the .DIR is written, those of records added come
// after it.
#ifndef MAINTENANCE_BOARD_FILE_UPDATES_H_
#define MAINTENANCE_BOARD_FILE_UPDATES_H_

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "boarddata/database_backup.h"
#include "boarddata/journal.h"
#include "boarddata/live_database.h"
#include "runtime/run_context.h"

namespace kordelan {

struct BoardFileChanges {
  std::string extended_file;               // the area's .ext as the board names it
  std::set<std::string> extended_dropped;  // aligned names whose entries go
  // (aligned name, text) of the records added with an extended description.
  std::vector<std::pair<std::string, std::string>> extended_added;
  bool allow = false;                      // allow.dat is kept (a WWIV 5 board)
  std::vector<std::string> allow_added;    // the board's names of the files added
  std::vector<std::string> allow_removed;  // and of those whose records went
  DatabaseBackups* backups = nullptr;      // --backup: the .ext is backed up before its write
  bool left_alone = false;                 // one of them was left as it was, and a line said why
};

enum class BoardFileUpdate {
  Done,        // written, or nothing to write
  LeftAlone,   // the board held it, an entry keeps it, or it kept changing: a line says so
  GuardEnded,  // the run's guard has ended: nothing more may be written
};

// Before the .DIR's write: drops the .ext entries of the records that go.
BoardFileUpdate DropExtendedEntries(RunContext& run, Journal& journal, BoardFileChanges& changes,
                                    LockDeadline deadline);

// After the .DIR's write: enters the added records' extended descriptions
// (an entry of the same name is replaced), then their names in allow.dat
// and the names of the records that went out of it.
BoardFileUpdate AddBoardFileEntries(RunContext& run, Journal& journal, BoardFileChanges& changes,
                                    LockDeadline deadline);

}  // namespace kordelan

#endif  // MAINTENANCE_BOARD_FILE_UPDATES_H_
