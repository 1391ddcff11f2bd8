// The records a plan changes, found by comparing each record in its new
// place with the record it was loaded as.
#include "maintenance/record_changes.h"

#include <cstring>

namespace kordelan {

namespace {

// The text of the field at `offset`, up to its NUL or its whole `width`:
// a change is told whatever bytes the record holds.
std::string FieldUpToEnd(const FileRecord& record, size_t offset, size_t width) {
  const char* field = reinterpret_cast<const char*>(&record[offset]);
  const void* end = std::memchr(field, '\0', width);
  return std::string(field, end == nullptr ? width : static_cast<const char*>(end) - field);
}

RecordState StateOf(const FileRecord& record, size_t index) {
  RecordState state;
  state.position = static_cast<int>(index) + 1;
  state.size = FileSize(record);
  state.actual_date = ActualDate(record);
  return state;
}

}  // namespace

std::vector<RecordChange> ChangedRecords(const FileDatabase& database,
                                         const MaintenancePlan& plan) {
  std::vector<RecordChange> changes;
  for (size_t i = 0; i < plan.records.size() && i < plan.order.size(); ++i) {
    const size_t old_index = static_cast<size_t>(plan.order[i]);
    const FileRecord& before = database.file_table[old_index];
    const FileRecord& after = plan.records[i];
    if (old_index == i && before == after) continue;
    RecordChange change;
    change.name = FieldUpToEnd(after, kFileNameOffset, kFileNameWidth);
    change.before = StateOf(before, old_index);
    change.after = StateOf(after, i);
    changes.push_back(std::move(change));
  }
  return changes;
}

}  // namespace kordelan
