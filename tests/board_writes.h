// The writers that change a board file's length, driven in this process the
// way a run drives them: a run's context on a fixture's board, the journal
// of its data directory recovered and ready, and the area's .DIR loaded
// under its lock, so that a test can make one write through any host and
// see what it leaves.
#ifndef TESTS_BOARD_WRITES_H_
#define TESTS_BOARD_WRITES_H_

#include <functional>
#include <string>

#include "board_fixture.h"
#include "boarddata/file_database.h"
#include "boarddata/journal.h"
#include "boarddata/write_guard.h"
#include "hostfs/host.h"
#include "runtime/run_context.h"

namespace kordelan::testing {

// What the board's data directory is named by ("DATA\", as CHAIN.TXT says).
inline constexpr char kBoardDataDirectory[] = "DATA\\";

struct BoardWrites {
  RunContext& run;
  Journal& journal;
  FileDatabase& database;  // area `area`'s .DIR, loaded and locked
};

// Runs `writes` on `host` (the real one when null) against `board`'s data
// directory, with area `area`'s .DIR loaded (none when empty) and `guard`
// (may be null) holding what the journal hands it; closes the channels and
// the journal afterwards, as the end of a run does. Returns the condition
// that ended the run early, or 0.
int RunBoardWrites(const BoardFixture& board, Host* host, const std::string& area,
                   WriteGuard* guard, const std::function<void(BoardWrites&)>& writes);

}  // namespace kordelan::testing

#endif  // TESTS_BOARD_WRITES_H_
