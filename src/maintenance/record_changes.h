// What an area's maintenance did to each of its records, record by record:
// where it stood, its size and its actual date, before and after.
#ifndef MAINTENANCE_RECORD_CHANGES_H_
#define MAINTENANCE_RECORD_CHANGES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "boarddata/file_database.h"
#include "maintenance/maintain_database.h"

namespace kordelan {

// A record as it stands in its file: its place (1 for the first record after
// the header), its stored size and its actual date's text.
struct RecordState {
  int position = 0;
  int32_t size = 0;
  std::string actual_date;
};

// One record that changed: a record that is new has no state before, one
// that was removed none after.
struct RecordChange {
  std::string name;  // the stored name, up to its NUL (all 13 bytes without one)
  std::optional<RecordState> before;
  std::optional<RecordState> after;
};

// The records of `database` (in its load order) that `plan` moves or whose
// bytes it changes, in their new order, then the records it drops; a record
// it adds has no state before, one it drops none after.
std::vector<RecordChange> ChangedRecords(const FileDatabase& database, const MaintenancePlan& plan);

}  // namespace kordelan

#endif  // MAINTENANCE_RECORD_CHANGES_H_
