// The record a file gets when it is added to an area, filled in as the
// board's own upload fills it, and the header record's count and newest
// time as the board keeps them when records come and go.
#ifndef BOARDDATA_UPLOAD_RECORD_H_
#define BOARDDATA_UPLOAD_RECORD_H_

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "boarddata/board_records.h"
#include "boarddata/description_text.h"

namespace kordelan {

// Within the opaque bytes: the record's flags (unsigned 16-bit).
constexpr size_t kFileMaskOffset = 134;
static_assert(kFileMaskOffset + 2 == kUploadTimeOffset);
// The flag of a record whose file has an extended description.
constexpr uint16_t kExtendedDescriptionMask = 0x0800;
// The board cuts the uploader it stores to these many characters.
constexpr size_t kMostUploaderChars = 35;
// The header's newest time: the upload time of its newest record, at least.
constexpr size_t kDatabaseNewestTimeOffset = kUploadTimeOffset;
// The uploader of added files without --uploader and without a board's
// sysop name.
constexpr char kDefaultUploader[] = "SYSOP #1";
constexpr char kSysopNumberSuffix[] = " #1";

// What an added file's record holds; every other byte is 0.
struct UploadFields {
  std::string record_name;  // "NAME    .EXT", as records store names
  std::string description;  // cut to kDescriptionLength
  std::string uploader;     // cut to kMostUploaderChars
  time_t uploaded = 0;      // now: the upload date and time
  time_t modified = 0;      // the file's own time: the actual date
  int32_t size = 0;
  bool extended = false;  // it has an extended description
};

// The record of `fields`; the dates in local time, "MM/DD/YY".
FileRecord MakeUploadRecord(const UploadFields& fields);

// "MM/DD/YY" of `moment` in local time, or "" when it has none; and of a
// time already taken apart. Made by hand, not by strftime, which asks the
// host for its time zone again on every call.
std::string RecordDate(time_t moment);
std::string RecordDateText(const struct tm& local);

// True iff `record` has the extended-description flag.
bool HasExtendedDescription(const FileRecord& record);

// `header` as the board keeps it for `count` file records of which the
// newest was uploaded at `newest` (0 for none): the count set, the newest
// time raised to `newest` but never lowered. Every other byte is kept.
FileRecord CountedDatabaseHeader(const FileRecord& header, int count, time_t newest);

}  // namespace kordelan

#endif  // BOARDDATA_UPLOAD_RECORD_H_
