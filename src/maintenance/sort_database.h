// Sorting an area's file records by one key, forward or in reverse.
#ifndef MAINTENANCE_SORT_DATABASE_H_
#define MAINTENANCE_SORT_DATABASE_H_

#include <string>
#include <string_view>
#include <vector>

#include "boarddata/board_records.h"
#include "boarddata/file_database.h"
#include "runtime/run_context.h"

namespace kordelan {

constexpr char kDefaultSortMethod = 'N';

// The method letter of `command_text`: the one character right after the
// first "/M=" when it is one of D, E, N, S, T, U, W; else N.
char ChooseSortMethod(const std::string& command_text);
// True iff `command_text` asks for the reverse order ("/B" anywhere).
bool ChooseReverseOrder(const std::string& command_text);

// The sort key of `record` for `method`.
std::string SortKey(char method, const FileRecord& record);

// The order in which a selection of the last smallest key (or, in reverse,
// the last largest) from each position onward, exchanging it into place,
// leaves the entries: result[i] is the index (from 0) of `keys` that ends
// at position i. Costs O(n log n) comparisons.
std::vector<int> SelectionOrder(const std::vector<std::string_view>& keys, bool reverse_order);
std::vector<int> SelectionOrder(const std::vector<std::string>& keys, bool reverse_order);

// Prints "Sorting... " and returns the order of the loaded records by the
// key of `method`, in reverse when `reverse_order`: result[i] is the index
// in `file_table` of the record that goes to position i.
std::vector<int> SortOrder(RunContext& run, const FileDatabase& database, char method,
                           bool reverse_order);

}  // namespace kordelan

#endif  // MAINTENANCE_SORT_DATABASE_H_
