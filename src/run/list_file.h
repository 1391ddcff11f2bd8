// Where a list that follows the run goes (--missing, --orphans): to the
// console, or to a host file that is opened only when the list is written.
#ifndef RUN_LIST_FILE_H_
#define RUN_LIST_FILE_H_

#include <optional>
#include <string>
#include <vector>

#include "runtime/run_context.h"

namespace kordelan {

// Writes `lines`, each with its line end, to the host file `host_path`, or
// to the console when there is none. A file that cannot be opened gets one
// line on the console that names it and says why, in place of the list, and
// the result is false; a failure while writing it ends the run.
bool WriteListLines(RunContext& run, const std::vector<std::string>& lines,
                    const std::optional<std::string>& host_path, const std::string& list_name);

}  // namespace kordelan

#endif  // RUN_LIST_FILE_H_
