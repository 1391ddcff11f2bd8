// The table of listing formats: each name and its writer.
#include "report/listing_format.h"

#include "report/listing_filesbbs.h"
#include "report/listing_html.h"
#include "report/listing_json.h"
#include "report/listing_utf8.h"
#include "runtime/text.h"

namespace kordelan {

namespace {

// A null `writer` marks a format that is known by name but not written through a ListingWriter.
struct FormatName {
  const char* name;  // in capitals
  ListingFormat format;
  const ListingWriter* writer;
};

// A new format needs a row here to be found by name or to get its writer.
const FormatName kFormats[] = {
    {"CP437", ListingFormat::Cp437, nullptr},
    {"UTF8", ListingFormat::Utf8, &kUtf8Writer},
    {"HTML", ListingFormat::Html, &kHtmlWriter},
    {"JSON", ListingFormat::Json, &kJsonWriter},
    {"FILESBBS", ListingFormat::FilesBbs, &kFilesBbsWriter},
};

}  // namespace

std::optional<ListingFormat> FindListingFormat(const std::string& name) {
  for (const FormatName& entry : kFormats) {
    // Only the argument is raised to capitals, so a table name in small letters would never match.
    if (UpperText(name) == entry.name) return entry.format;
  }
  return std::nullopt;
}

const ListingWriter* WriterFor(ListingFormat format) {
  for (const FormatName& entry : kFormats) {
    if (entry.format == format) return entry.writer;
  }
  // A format without a row gives the same null as Cp437.
  return nullptr;
}

}  // namespace kordelan
