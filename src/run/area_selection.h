// Choosing the areas of the run (all of them, one, or those of a list
// file), each run through the area pipeline.
#ifndef RUN_AREA_SELECTION_H_
#define RUN_AREA_SELECTION_H_

#include <string>

#include "run/run_state.h"

namespace kordelan {

constexpr int kMaxAreaNameLength = 8;

// The bytes before the first "." (all of `text` when there is none), at most 8.
std::string NormaliseAreaName(const std::string& text);

// The position (from 1) of the first area whose name equals `name`, or 0.
int FindArea(RunState& run, const std::string& name);

// Walks the areas of the run's mode; ends the run.
[[noreturn]] void SelectAreas(RunState& run);

}  // namespace kordelan

#endif  // RUN_AREA_SELECTION_H_
