// Sorting an area's file records by one key, forward or in reverse, and
// writing them back in the new order without ever losing a record.
#ifndef MAINTENANCE_SORT_DATABASE_H_
#define MAINTENANCE_SORT_DATABASE_H_

#include <string>
#include <vector>

#include "boarddata/board_records.h"
#include "boarddata/file_database.h"
#include "boarddata/journal.h"
#include "common/run_context.h"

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
std::vector<int> SelectionOrder(const std::vector<std::string>& keys, bool reverse_order);

// Sorts the loaded database by the key of `method`, in reverse when
// `reverse_order`, and writes records 2 onward of its file in the new order
// through `journal`; `file_table` keeps the load order. When the write
// fails, the file is put back in the load order before the failure ends the
// run.
void SortDatabase(RunContext& run, FileDatabase& database, Journal& journal, char method,
                  bool reverse_order);

}  // namespace kordelan

#endif  // MAINTENANCE_SORT_DATABASE_H_
