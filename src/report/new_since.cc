// The two forms of --new-since read strictly, the local midnight of a day
// found by the C library's time zone rules, and the cut at the limit.
#include "report/new_since.h"

#include <cstddef>

namespace kordelan {

namespace {

constexpr int64_t kSecondsPerDay = 24 * 60 * 60;
constexpr size_t kMostDayDigits = 5;  // 99999
// YYYY-MM-DD: where each part begins and how many digits it has.
constexpr size_t kDateLength = 10;
constexpr size_t kYearOffset = 0;
constexpr size_t kYearDigits = 4;
constexpr size_t kMonthOffset = 5;
constexpr size_t kDayOffset = 8;
constexpr size_t kMonthOrDayDigits = 2;
constexpr size_t kDashOffsets[] = {4, 7};
constexpr char kDateDash = '-';
constexpr int kMonthsPerYear = 12;
constexpr int kTmBaseYear = 1900;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number of the `count` bytes of `text` from `offset`, or -1 when one
// is no decimal digit.
int64_t DigitsAt(const std::string& text, size_t offset, size_t count) {
  int64_t number = 0;
  for (size_t i = offset; i < offset + count; ++i) {
    if (!IsDigit(text[i])) return -1;
    number = number * 10 + (text[i] - '0');
  }
  return number;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  constexpr int kDays[kMonthsPerYear] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

std::optional<NewSince> ParseDate(const std::string& value) {
  for (size_t dash : kDashOffsets) {
    if (value[dash] != kDateDash) return std::nullopt;
  }
  NewSince since;
  since.is_date = true;
  since.year = static_cast<int>(DigitsAt(value, kYearOffset, kYearDigits));
  since.month = static_cast<int>(DigitsAt(value, kMonthOffset, kMonthOrDayDigits));
  since.day = static_cast<int>(DigitsAt(value, kDayOffset, kMonthOrDayDigits));
  if (since.year < 1 || since.month < 1 || since.month > kMonthsPerYear || since.day < 1 ||
      since.day > DaysInMonth(since.year, since.month)) {
    return std::nullopt;
  }
  return since;
}

}  // namespace

std::optional<NewSince> ParseNewSince(const std::string& value) {
  if (value.size() == kDateLength) return ParseDate(value);
  if (value.empty() || value.size() > kMostDayDigits) return std::nullopt;
  NewSince since;
  since.days = DigitsAt(value, 0, value.size());
  if (since.days < 0) return std::nullopt;
  return since;
}

std::optional<int64_t> NewSinceLimit(const NewSince& since, time_t now) {
  if (!since.is_date) return static_cast<int64_t>(now) - since.days * kSecondsPerDay;
  struct tm midnight = {};
  midnight.tm_year = since.year - kTmBaseYear;
  midnight.tm_mon = since.month - 1;
  midnight.tm_mday = since.day;
  midnight.tm_isdst = -1;  // whichever the zone's rules give that day
  const time_t limit = std::mktime(&midnight);
  if (limit == static_cast<time_t>(-1)) return std::nullopt;
  return static_cast<int64_t>(limit);
}

bool IsUploadedSince(const FileRecord& record, int64_t limit) {
  return static_cast<int64_t>(UploadTime(record)) >= limit;
}

RecordsShown RecordsUploadedSince(const std::vector<FileRecord>& records,
                                  const std::vector<bool>* found, int64_t limit) {
  RecordsShown shown;
  for (size_t i = 0; i < records.size(); ++i) {
    if (!IsUploadedSince(records[i], limit)) continue;
    shown.records.push_back(records[i]);
    if (found != nullptr && i < found->size()) shown.found.push_back((*found)[i]);
  }
  return shown;
}

}  // namespace kordelan
