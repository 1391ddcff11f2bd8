// Added files' records and the header that counts them.
#include "boarddata/upload_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kordelan {

namespace {

constexpr char kRecordDateFormat[] = "%02u/%02u/%02u";  // month, day, year of the century
constexpr unsigned kYearsPerCentury = 100;
constexpr int kTmYearBase = 1900;

// Puts `text`, cut to `most` characters, at `at`; the field's other bytes
// stay 0, so it is NUL-ended.
void PutText(unsigned char* at, const std::string& text, size_t most) {
  std::memcpy(at, text.data(), std::min(text.size(), most));
}

}  // namespace

std::string RecordDateText(const struct tm& local) {
  // The remainder keeps each number to two digits, so the text is always eight characters and its
  // NUL: the year 2027 gives 27, and 1999 gives 99.
  auto two_digits = [](int value) {
    return static_cast<unsigned>(value < 0 ? -value : value) % kYearsPerCentury;
  };
  char text[kUploadDateWidth];
  std::snprintf(text, sizeof text, kRecordDateFormat, two_digits(local.tm_mon + 1),
                two_digits(local.tm_mday), two_digits(local.tm_year + kTmYearBase));
  return text;
}

std::string RecordDate(time_t moment) {
  struct tm local;
  // A moment whose year does not fit in struct tm has no local date; the empty text then leaves
  // the record's date field all zero.
  if (localtime_r(&moment, &local) == nullptr) return "";
  return RecordDateText(local);
}

FileRecord MakeUploadRecord(const UploadFields& fields) {
  // The braces zero the whole record. PutText writes no NUL of its own, so the end of each text
  // relies on this.
  FileRecord record{};
  PutText(&record[kFileNameOffset], fields.record_name, kFileNameWidth - 1);
  PutText(&record[kDescriptionOffset], fields.description, kDescriptionLength);
  PutText(&record[kUploadDateOffset], RecordDate(fields.uploaded), kUploadDateWidth - 1);
  PutText(&record[kUploaderOffset], fields.uploader, kMostUploaderChars);
  PutText(&record[kActualDateOffset], RecordDate(fields.modified), kActualDateWidth - 1);
  if (fields.extended) WriteUint16(&record[kFileMaskOffset], kExtendedDescriptionMask);
  WriteInt32(&record[kUploadTimeOffset], static_cast<int32_t>(fields.uploaded));
  SetFileSize(record, fields.size);
  return record;
}

bool HasExtendedDescription(const FileRecord& record) {
  return (ReadUint16(&record[kFileMaskOffset]) & kExtendedDescriptionMask) != 0;
}

FileRecord CountedDatabaseHeader(const FileRecord& header, int count, time_t newest) {
  FileRecord counted = header;
  WriteInt32(&counted[kDatabaseCountOffset], count);
  // Both times are compared as unsigned 32-bit values, so one past 2038, such as 0x80000000, still
  // counts as newer than 0x7FFFFFFF. A negative `newest` is raised to 0 first; cast as it is, -1
  // would become 0xFFFFFFFF and win over every kept time.
  const uint32_t kept = static_cast<uint32_t>(ReadInt32(&header[kDatabaseNewestTimeOffset]));
  const uint32_t time = std::max(kept, static_cast<uint32_t>(std::max<time_t>(newest, 0)));
  WriteInt32(&counted[kDatabaseNewestTimeOffset], static_cast<int32_t>(time));
  return counted;
}

}  // namespace kordelan
