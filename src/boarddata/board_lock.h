// One run at a time on a board: an advisory lock (flock) on the data
// directory's own descriptor, held for the whole run. No file is made for it.
#ifndef BOARDDATA_BOARD_LOCK_H_
#define BOARDDATA_BOARD_LOCK_H_

#include <string>

#include "runtime/run_context.h"

namespace kordelan {

enum class BoardLock {
  Held,         // this run holds the lock; the directory stays open on `*fd`
  Busy,         // another run holds it
  Unavailable,  // the directory cannot be opened or locked: the run goes on without
};

// Locks the directory that holds DIRS.DAT of `data_directory` (line 18 of
// CHAIN.TXT, as read). `*fd` is the directory's descriptor when Held, -1
// otherwise. Prints nothing.
BoardLock LockDataDirectory(RunContext& run, const std::string& data_directory, int* fd);

}  // namespace kordelan

#endif  // BOARDDATA_BOARD_LOCK_H_
