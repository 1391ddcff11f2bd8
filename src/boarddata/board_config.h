// A WWIV 5 board's root holds config.json, whose object "config" names the
// data directory ("datadir", taken against the root when it is relative, as
// the board takes it) and the board's and the sysop's names.
#ifndef BOARDDATA_BOARD_CONFIG_H_
#define BOARDDATA_BOARD_CONFIG_H_

#include <string>

#include "runtime/run_context.h"

namespace kordelan {

constexpr char kBoardConfigFile[] = "config.json";

struct BoardConfig {
  std::string data_directory;  // a host path, the root's in front of a relative one
  std::string system_name;     // "" when it names none
  std::string sysop_name;
};

// The root `board_root` (a host path) with its "/".
std::string BoardRootPrefix(const std::string& board_root);

// Reads the config.json of `board_root`: true and `config` filled, or false
// and `*cause` in plain words (no such file, not JSON, no config.datadir).
bool ReadBoardConfig(RunContext& run, const std::string& board_root, BoardConfig* config,
                     std::string* cause);

}  // namespace kordelan

#endif  // BOARDDATA_BOARD_CONFIG_H_
