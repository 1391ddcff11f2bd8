// Finding the board's data: CHAIN.TXT's line 18 names the data directory,
// where DIRS.DAT lists the file areas.
#ifndef BOARDDATA_BOARD_PATHS_H_
#define BOARDDATA_BOARD_PATHS_H_

#include <string>
#include <vector>

#include "boarddata/board_records.h"
#include "common/run_context.h"

namespace kordelan {

constexpr char kChainFile[] = "CHAIN.TXT";
constexpr char kAreaListFile[] = "DIRS.DAT";
constexpr int kDataDirectoryLine = 18;

// The board's data, read once at the start of the run and kept for all of it.
struct BoardData {
  std::string data_directory;
  std::vector<AreaRecord> area_table;
  int area_count = 0;
  int area_list_channel = 0;
  // The data directory open for reading while this run holds the board's
  // lock on it, else -1.
  int directory_fd = -1;
};

// Reads `data_directory` from CHAIN.TXT in the current directory.
void ReadChainFile(RunContext& run, BoardData& board);

// Checks DIRS.DAT and loads all its records into `area_table`; leaves
// `area_list_channel` open. Ends the run when the list cannot be had.
void LoadAreaList(RunContext& run, BoardData& board);

}  // namespace kordelan

#endif  // BOARDDATA_BOARD_PATHS_H_
