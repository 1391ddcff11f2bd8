// The listing as one JSON document (RFC 8259, UTF-8): an array of areas,
// each with its title, its .DIR name and its files, every field a file
// record holds that a sysop reads.
#ifndef REPORT_LISTING_JSON_H_
#define REPORT_LISTING_JSON_H_

#include <cstdint>
#include <string>

#include "report/listing_format.h"

namespace kordelan {

// `text` (UTF-8) as a JSON string, quotes included: '"' and '\' escaped
// with a backslash, every byte below 0x20 as \u00XX.
std::string JsonString(const std::string& text);

// `seconds` since 1970-01-01 00:00:00 UTC as ISO 8601 in UTC,
// "YYYY-MM-DDTHH:MM:SSZ" (years before 1970 included).
std::string IsoTimeUtc(int64_t seconds);

// The area's object: {"title", "dir_name", "files": [...]}, each file
// {"name", "description", "upload_date", "uploader", "downloads",
// "upload_time", "upload_time_utc", "size", "found"}; texts converted from
// code page 437, "found" null without `area.found`.
std::string JsonAreaPart(const ListingArea& area);

// The writer: "[", the areas' objects separated by commas, "]".
extern const ListingWriter kJsonWriter;

}  // namespace kordelan

#endif  // REPORT_LISTING_JSON_H_
