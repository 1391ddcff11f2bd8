// Finding the board's data: CHAIN.TXT's line 18 names the data directory,
// where DIRS.DAT lists the file areas.
#ifndef BOARDDATA_BOARD_PATHS_H_
#define BOARDDATA_BOARD_PATHS_H_

#include "run/run_state.h"

namespace kordelan {

constexpr char kChainFile[] = "CHAIN.TXT";
constexpr char kAreaListFile[] = "DIRS.DAT";
constexpr int kDataDirectoryLine = 18;

// Reads `data_directory` from CHAIN.TXT in the current directory.
void ReadChainFile(RunState& run);

// Checks DIRS.DAT and loads all its records into `area_table`; leaves
// `area_list_channel` open. Ends the run when the list cannot be had.
void LoadAreaList(RunState& run);

}  // namespace kordelan

#endif  // BOARDDATA_BOARD_PATHS_H_
