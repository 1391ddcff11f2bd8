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

// The method letters a sort knows, and the one it takes without a choice.
constexpr char kSortMethods[] = "DENSTUW";
constexpr char kDefaultSortMethod = 'N';

// The sort key of `record` for `method`.
std::string SortKey(char method, const FileRecord& record);

// The order in which a selection of the last smallest key (or, in reverse,
// the last largest) from each position onward, exchanging it into place,
// leaves the entries: result[i] is the index (from 0) of `keys` that ends
// at position i. Costs O(n log n) comparisons.
std::vector<int> SelectionOrder(const std::vector<std::string_view>& keys, bool reverse_order);

// Prints "Sorting... " and returns the order of the loaded records by the
// key of `method`, in reverse when `reverse_order`: result[i] is the index
// in `file_table` of the record that goes to position i.
std::vector<int> SortOrder(RunContext& run, const FileDatabase& database, char method,
                           bool reverse_order);

}  // namespace kordelan

#endif  // MAINTENANCE_SORT_DATABASE_H_
