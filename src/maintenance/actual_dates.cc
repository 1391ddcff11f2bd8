// The actual dates of the found files: each record's field filled from the
// time its size lookup's own open saw, so that no file is opened twice.
#include "maintenance/actual_dates.h"

#include <algorithm>
#include <cstring>

#include "boarddata/upload_record.h"

namespace kordelan {

namespace {

constexpr int kFirstDosYear = 1980;
constexpr int kTmYearBase = 1900;

// Writes `text` and NULs after it over the actual date's field.
void PutActualDate(FileRecord& record, const std::string& text) {
  unsigned char* field = &record[kActualDateOffset];
  std::memset(field, 0, kActualDateWidth);
  std::memcpy(field, text.data(), std::min(text.size(), kActualDateWidth - 1));
}

}  // namespace

std::optional<std::string> ActualDateText(time_t modified) {
  struct tm local;
  if (localtime_r(&modified, &local) == nullptr) return std::nullopt;
  if (local.tm_year + kTmYearBase < kFirstDosYear) return std::nullopt;
  return RecordDateText(local);
}

bool UploaderFillsActualDate(const FileRecord& record) {
  return std::memchr(&record[kUploaderOffset], '\0', kBoardUploaderWidth) == nullptr;
}

ActualDateCounts SetActualDates(const SizeLookups& lookups, std::vector<FileRecord>* records) {
  ActualDateCounts counts;
  for (size_t i = 0; i < lookups.modified.size(); ++i) {
    if (!lookups.modified[i]) continue;
    FileRecord& record = (*records)[i];
    const std::optional<std::string> date = ActualDateText(*lookups.modified[i]);
    if (!date || UploaderFillsActualDate(record)) {
      ++counts.kept;
      continue;
    }
    const FileRecord before = record;
    PutActualDate(record, *date);
    if (record != before) ++counts.changed;
  }
  return counts;
}

}  // namespace kordelan
