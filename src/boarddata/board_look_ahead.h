// A look-ahead at the board's own files before the run writes anything:
// which host files CHAIN.TXT, DIRS.DAT and the areas' .DIR files are. It only
// reads, prints nothing and never ends the run; what it cannot learn stays
// unknown, and the run then meets the same failure later, where it always has.
#ifndef BOARDDATA_BOARD_LOOK_AHEAD_H_
#define BOARDDATA_BOARD_LOOK_AHEAD_H_

#include <optional>
#include <string>
#include <vector>

#include "hostfs/host_peek.h"
#include "hostfs/output_place.h"
#include "runtime/run_context.h"

namespace kordelan {

// Line 18 of CHAIN.TXT as the run will read it, or none when it cannot be had.
std::optional<std::string> PeekDataDirectory(RunContext& run);

// The identities of the board files found: CHAIN.TXT, DIRS.DAT and the
// .DIR file of every area DIRS.DAT lists, with `with_backups` also each
// area's backup and its temporary, as far as each can be found. The names
// of the data directory's files begin with `data_directory`, or, when none
// is given, with line 18 of CHAIN.TXT.
std::vector<FileIdentity> LookAheadBoardFiles(RunContext& run,
                                              std::optional<std::string> data_directory,
                                              bool with_backups = false);

// The places of the board's files by name, as the board's case-blind lookup
// finds them, whether each exists or not: CHAIN.TXT and config.json in the
// working directory; DIRS.DAT, dirs.json and the journal in the data
// directory (`data_directory`, or line 18 of CHAIN.TXT); and each listed
// area's .DIR, .BAK, .$$$ and .EXT there. An output that takes one of these
// places would replace a board file or shadow it.
struct BoardNames {
  std::optional<FileIdentity> data_directory;  // when it can be found
  std::vector<OutputPlace> places;
};
BoardNames LookAheadBoardNames(RunContext& run, std::optional<std::string> data_directory);

}  // namespace kordelan

#endif  // BOARDDATA_BOARD_LOOK_AHEAD_H_
