// Start-up: the command text, the console, the usage screen, the banner,
// the report file and the area option, in that order.
#ifndef RUN_STARTUP_H_
#define RUN_STARTUP_H_

#include <string>
#include <vector>

#include "run/run_state.h"

namespace kordelan {

// Runs start-up on the program's `arguments`. Returns when the run goes on
// with the board's files; every other outcome ends the run (RunEnded).
void StartUp(RunState& run, const std::vector<std::string>& arguments);

// Takes the board's lock on the directory of `data_directory`, unless the
// run holds it or knows it busy already; a board that another run holds
// ends the run with one line. Without a lock to be had, the run goes on.
void LockBoard(RunState& run, const std::string& data_directory);

// When the run is root's and the board belongs to another user (the data
// directory's entry as named, the directory itself, or the working
// directory `working_fd`), takes that user's ids, before any board file is
// opened for writing; the report stays open as root opened it. A refusal
// ends the run with one line.
void BecomeBoardOwner(RunState& run, int working_fd);
// Under --board, takes the areas from dirs.json when the data directory has
// one that parses, as the board does, printing one line for each way it
// differs from DIRS.DAT, and says in one line which nodes have a user online.
void TakeBoardAreas(RunState& run);

// The owner whose ids BecomeBoardOwner will take; none when it takes none.
std::optional<BoardOwner> BoardOwnerToBe(RunState& run, int working_fd);

// Opens the area list file of the run's options (a host path whose lines may
// end in LF, for --area-list) on the lowest free channel: its number, or 0
// when a tolerated failure left it closed.
int OpenAreaListFile(RunState& run);

// Prints "ERROR - Unable to open list file '...'!  Exiting..." and ends the run.
[[noreturn]] void StopForListFile(RunState& run);

}  // namespace kordelan

#endif  // RUN_STARTUP_H_
