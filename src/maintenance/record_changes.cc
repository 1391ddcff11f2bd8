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
  const size_t added = static_cast<size_t>(plan.changes.added);
  std::vector<RecordChange> changes;
  for (size_t i = 0; i < plan.records.size() && i < plan.order.size(); ++i) {
    const size_t index = static_cast<size_t>(plan.order[i]);
    const FileRecord& after = plan.records[i];
    RecordChange change;
    change.name = FieldUpToEnd(after, kFileNameOffset, kFileNameWidth);
    change.after = StateOf(after, i);
    if (index >= added) {  // a record that was loaded; the others are new
      const size_t old_index = index - added;
      const FileRecord& before = database.file_table[old_index];
      if (old_index == i && before == after) continue;
      change.before = StateOf(before, old_index);
    }
    changes.push_back(std::move(change));
  }
  for (size_t i = 0; i < plan.removed.size() && i < plan.removed_order.size(); ++i) {
    const size_t index = static_cast<size_t>(plan.removed_order[i]);
    if (index < added) continue;  // an added record is never dropped
    RecordChange change;
    change.name = FieldUpToEnd(plan.removed[i], kFileNameOffset, kFileNameWidth);
    change.before = StateOf(database.file_table[index - added], index - added);
    changes.push_back(std::move(change));
  }
  return changes;
}

}  // namespace kordelan
