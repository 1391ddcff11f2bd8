// Finding the board's data: CHAIN.TXT's line 18 names the data directory,
// where DIRS.DAT lists the file areas.
#ifndef BOARDDATA_BOARD_PATHS_H_
#define BOARDDATA_BOARD_PATHS_H_

#include <string>
#include <vector>

#include "boarddata/board_records.h"
#include "runtime/run_context.h"

namespace kordelan {

constexpr char kChainFile[] = "CHAIN.TXT";
constexpr char kAreaListFile[] = "DIRS.DAT";
constexpr int kDataDirectoryLine = 18;

// The board's data, read once at the start of the run and kept for all of it.
struct BoardData {
  std::string data_directory;  // as the messages show it: line 18 of CHAIN.TXT, or --data-dir
  // What the names of the board's files begin with: the same text, or the
  // anchor drive ("\x01:") of a data directory given by its host path.
  std::string data_path;
  int anchor_fd = -1;  // that directory, while the run uses it
  std::vector<AreaRecord> area_table;
  int area_count = 0;
  int area_list_channel = 0;
  // The data directory open for reading while this run holds the board's
  // lock on it, else -1.
  int directory_fd = -1;
  // What an area's relative host path is taken against: "" for the working
  // directory, or a WWIV 5 board's root with its "/" (--board).
  std::string area_root;
};

// Reads `data_directory` (and `data_path`, the same) from CHAIN.TXT in the
// current directory.
void ReadChainFile(RunContext& run, BoardData& board);

// Takes the host directory `host_path` (absolute, or relative to the working
// directory) as the data directory: true, or false when it cannot be opened
// as a directory. A missing trailing separator is added to what is shown.
bool TakeDataDirectory(RunContext& run, const std::string& host_path, BoardData& board);

// Checks DIRS.DAT and loads all its records into `area_table`; leaves
// `area_list_channel` open. Ends the run when the list cannot be had.
void LoadAreaList(RunContext& run, BoardData& board);

}  // namespace kordelan

#endif  // BOARDDATA_BOARD_PATHS_H_
