// Writing a listing document through the report channel: the opening, the
// areas' parts with their separators, the closing once. Each piece is built
// whole and written with one call.
#include "report/listing_document.h"

#include "runtime/records.h"

namespace kordelan {

namespace {

constexpr char kWritingReport[] = "Writing report... ";

}  // namespace

bool IsDocumentFormat(ListingFormat format) { return WriterFor(format) != nullptr; }

void BeginListing(RunContext& run, int report, ListingDocument* document) {
  const ListingWriter* writer = WriterFor(document->format);
  if (writer == nullptr) return;
  ChannelWrite(run.io, report, writer->opening(document->title));
  document->open = true;
}

std::string BuildListingPart(const ListingDocument& document, const ListingArea& area) {
  return WriterFor(document.format)->area_part(area);
}

void WriteListingPart(RunContext& run, int report, ListingDocument* document,
                      const std::string& part) {
  PrintMessage(run, kWritingReport);
  const std::string separator =
      document->areas_written > 0 ? WriterFor(document->format)->separator() : "";
  ChannelWrite(run.io, report, separator + part);
  ++document->areas_written;
}

void EndListing(RunContext& run, int report, ListingDocument* document) {
  if (!document->open) return;
  document->open = false;
  if (FindChannel(run.io, report) == nullptr) return;
  ChannelWrite(run.io, report, WriterFor(document->format)->closing());
}

}  // namespace kordelan
