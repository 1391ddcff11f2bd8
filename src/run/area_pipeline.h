// The one pipeline each chosen area runs: its .DIR read under the board's
// lock, its maintenance planned in memory (order and lookups), its records
// written once, its report built from the planned records and appended.
// With --keep-going, a failure that belongs to the area skips it, its file
// left as it was, and the run goes on.
#ifndef RUN_AREA_PIPELINE_H_
#define RUN_AREA_PIPELINE_H_

#include <string>

#include "run/run_state.h"

namespace kordelan {

// The database file of the run's current area: the data directory's text
// (or anchor) + NAME.DIR.
std::string AreaDatabasePath(const RunState& run);

// Runs the pipeline for `area_name` / `area_index` of the run: true iff the
// area was done (an area without files included), false when a line says
// why it was not processed.
bool ProcessArea(RunState& run);

}  // namespace kordelan

#endif  // RUN_AREA_PIPELINE_H_
