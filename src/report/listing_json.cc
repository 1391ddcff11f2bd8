// The JSON listing: each area's object built whole from its records, texts
// converted from code page 437 and escaped, numbers written as numbers.
#include "report/listing_json.h"

#include <cstdio>

#include "runtime/code_page.h"

namespace kordelan {

namespace {

constexpr char kOpening[] = "[\n";
constexpr char kSeparator[] = ",\n";
// Starts with a line feed because an area's object ends without one.
constexpr char kClosing[] = "\n]\n";
constexpr char kFileIndent[] = "  ";
constexpr unsigned char kFirstPlainByte = 0x20;
constexpr int64_t kSecondsPerDay = 86400;
constexpr int kIsoTimeSize = 64;  // room for any 64-bit year

// The title is ignored: the document is a bare array, with no place for a board name or date.
std::string Opening(const ListingTitle&) { return kOpening; }
std::string Separator() { return kSeparator; }
std::string Closing() { return kClosing; }

// The year, month and day of `days` since 1970-01-01 in the proleptic
// Gregorian calendar (H. Hinnant's civil_from_days).
void CivilFromDays(int64_t days, int64_t* year, int* month, int* day) {
  // Moves day 0 to 0000-03-01. With years starting in March the leap day comes last, so it never
  // shifts the months before it.
  days += 719468;
  // Rounds down for negative days too, where plain division would round towards zero; 146097 is
  // the number of days in 400 years.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  // Takes out the leap days before dividing by 365, which gives 0 to 399. For 1970-01-01 the day
  // of the era is 135080, so (135080 - 92 + 3 - 0) / 365 = 369.
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Months count from March as 0, and five of them in a row make 153 days. Day 306 gives month 10,
  // which is January, so the year goes up by one: 369 + 1600 + 1 = 1970.
  const int64_t shifted_month = (5 * day_of_year + 2) / 153;
  *day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  *month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  *year = year_of_era + era * 400 + (*month <= 2 ? 1 : 0);
}

// A code-page-437 text of a record as a JSON string.
std::string RecordText(const std::string& bytes) { return JsonString(Utf8FromCp437(bytes)); }

// `value` goes in as it stands, so it must already be JSON: a number, null, or text that has been
// through JsonString.
std::string Member(const char* name, const std::string& value) {
  return std::string("\"") + name + "\":" + value;
}

std::string FileObject(const FileRecord& record, const std::vector<bool>* found, size_t index) {
  std::string found_value = "null";
  // An index past the end of `found` stays null instead of reading outside the vector.
  if (found != nullptr && index < found->size()) found_value = (*found)[index] ? "true" : "false";
  const int32_t upload_time = UploadTime(record);
  std::string object = "{";
  object += Member("name", RecordText(FileName(record))) + ",";
  object += Member("description", RecordText(Description(record))) + ",";
  object += Member("upload_date", RecordText(UploadDate(record))) + ",";
  object += Member("uploader", RecordText(Uploader(record))) + ",";
  object += Member("downloads", std::to_string(TimesDownloaded(record))) + ",";
  object += Member("upload_time", std::to_string(upload_time)) + ",";
  object += Member("upload_time_utc", JsonString(IsoTimeUtc(upload_time))) + ",";
  object += Member("size", std::to_string(FileSize(record))) + ",";
  object += Member("found", found_value);
  return object + "}";
}

}  // namespace

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and wrongly pass the test
    // for control bytes.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < kFirstPlainByte) {
      // sizeof counts the literal's NUL, so there is room for the six characters and the end.
      char escape[sizeof("\\u0000")];
      std::snprintf(escape, sizeof(escape), "\\u%04X", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string IsoTimeUtc(int64_t seconds) {
  int64_t days = seconds / kSecondsPerDay;
  int64_t rest = seconds % kSecondsPerDay;
  // Division rounds towards zero, so times before 1970 borrow a day: -1 gives day 0 and rest -1,
  // which become day -1 and 86399, or 23:59:59 on 1969-12-31.
  if (rest < 0) {
    rest += kSecondsPerDay;
    --days;
  }
  int64_t year = 0;
  int month = 0;
  int day = 0;
  CivilFromDays(days, &year, &month, &day);
  char text[kIsoTimeSize];
  std::snprintf(text, sizeof(text), "%04lld-%02d-%02dT%02d:%02d:%02dZ",
                static_cast<long long>(year), month, day, static_cast<int>(rest / 3600),
                static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
  return text;
}

std::string JsonAreaPart(const ListingArea& area) {
  std::string part = "{";
  part += Member("title", RecordText(AreaTitle(area.area))) + ",";
  part += Member("dir_name", RecordText(AreaDirName(area.area))) + ",";
  part += "\"files\":[";
  for (size_t i = 0; i < area.records.size(); ++i) {
    // The comma goes before every file but the first, so none trails; an area without files gives
    // "files":[ and ] on the next line.
    part += i == 0 ? "\n" : ",\n";
    part += kFileIndent + FileObject(area.records[i], area.found, i);
  }
  return part + "\n]}";
}

// The order must follow ListingWriter's fields. Separator and Closing have the same type, so
// swapping them would still compile.
const ListingWriter kJsonWriter = {Opening, JsonAreaPart, Separator, Closing};

}  // namespace kordelan
