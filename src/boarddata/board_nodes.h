// A WWIV 5 board's nodes: instance.dat in the data directory holds one
// record of 100 bytes per node (record N for node N, record 0 unused), whose
// flags say whether a user is online there.
#ifndef BOARDDATA_BOARD_NODES_H_
#define BOARDDATA_BOARD_NODES_H_

#include <string>
#include <vector>

#include "runtime/run_context.h"

namespace kordelan {

// The nodes of the instance.dat in `data_path` (a board name of the data
// directory) with a user online, in order; none when there is no such file.
std::vector<int> NodesWithUserOnline(RunContext& run, const std::string& data_path);

}  // namespace kordelan

#endif  // BOARDDATA_BOARD_NODES_H_
