// Limiting a listing to the records uploaded since a moment (--new-since):
// the value's two forms, the moment each stands for, and the records kept.
#ifndef REPORT_NEW_SINCE_H_
#define REPORT_NEW_SINCE_H_

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "boarddata/board_records.h"

namespace kordelan {

// A number of days back from the run's clock, or a day of the calendar.
struct NewSince {
  bool is_date = false;
  int64_t days = 0;  // without is_date: 0 to kMostNewSinceDays
  int year = 0;      // with it: 1 to 9999
  int month = 0;     // 1 to 12
  int day = 0;       // 1 to the days of its month
};
constexpr int64_t kMostNewSinceDays = 99999;

// The value DAYS (decimal digits, 0 to 99999) or YYYY-MM-DD (a day that
// exists in the Gregorian calendar); none for anything else.
std::optional<NewSince> ParseNewSince(const std::string& value);

// The earliest upload time the listing shows, in seconds since 1970 UTC:
// `now` less the days' 24 hours each, or the local midnight that begins the
// day; none when the host cannot place that midnight.
std::optional<int64_t> NewSinceLimit(const NewSince& since, time_t now);

// True iff `record` was uploaded at or after `limit`: its upload time,
// read as signed, is not earlier.
bool IsUploadedSince(const FileRecord& record, int64_t limit);

// The records of an area uploaded at or after `limit`, in their order, with
// the size update's `found` (when there is one) for each of them.
struct RecordsShown {
  std::vector<FileRecord> records;
  std::vector<bool> found;
};
RecordsShown RecordsUploadedSince(const std::vector<FileRecord>& records,
                                  const std::vector<bool>* found, int64_t limit);

}  // namespace kordelan

#endif  // REPORT_NEW_SINCE_H_
