// The file's own date in each record whose file was found (--actual-dates):
// its modification time as MM/DD/YY in local time, as a WWIV 5 board keeps
// it beside the uploader.
#ifndef MAINTENANCE_ACTUAL_DATES_H_
#define MAINTENANCE_ACTUAL_DATES_H_

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "boarddata/board_records.h"
#include "maintenance/size_update.h"

namespace kordelan {

// The actual date field's text for a file modified at `modified`: MM/DD/YY
// in local time; none for a time before 1980, which no DOS file can have
// (it is no real date, and the field's two-digit year would misread it).
std::optional<std::string> ActualDateText(time_t modified);

// True iff the uploader text of `record` has no NUL before the actual date's
// place: a DOS-era record whose uploader fills the whole field, which a
// date would cut.
bool UploaderFillsActualDate(const FileRecord& record);

// What setting the actual dates did, record by record.
struct ActualDateCounts {
  int changed = 0;  // records whose field now holds another date
  int kept = 0;     // found files left alone: a full uploader, or a time before 1980
};

// Sets the actual date of each of `records` whose file the lookups found
// with its time (`lookups.modified`, index by index), leaving alone the
// records UploaderFillsActualDate names and the files dated before 1980.
ActualDateCounts SetActualDates(const SizeLookups& lookups, std::vector<FileRecord>* records);

}  // namespace kordelan

#endif  // MAINTENANCE_ACTUAL_DATES_H_
