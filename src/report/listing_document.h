// The report as one document in a listing format: its opening written when
// the report file is created, each area's part written whole, and its
// closing written once at whatever end the run has, so that the document is
// whole after every run, an early stop included.
#ifndef REPORT_LISTING_DOCUMENT_H_
#define REPORT_LISTING_DOCUMENT_H_

#include <string>
#include <vector>

#include "report/listing_format.h"
#include "runtime/run_context.h"

namespace kordelan {

struct ListingDocument {
  ListingFormat format = ListingFormat::Cp437;
  ListingTitle title;  // what the opening names
  bool open = false;   // its opening is written and its closing not yet
  int areas_written = 0;
};

// True iff `format` is written as a document here rather than as the text
// report's blocks.
bool IsDocumentFormat(ListingFormat format);

// Writes the opening of the document's format to the report channel that
// was just opened, and marks the document open. Nothing for the text report.
void BeginListing(RunContext& run, int report, ListingDocument* document);

// The part of `area` in the document's format. Writes nothing.
std::string BuildListingPart(const ListingDocument& document, const ListingArea& area);

// Prints "Writing report... " and appends `part`, after the separator when
// an area was written before it, in one write.
void WriteListingPart(RunContext& run, int report, ListingDocument* document,
                      const std::string& part);

// Writes the closing of an open document and marks it closed, so that it is
// never written twice; nothing when the report channel is gone.
void EndListing(RunContext& run, int report, ListingDocument* document);

}  // namespace kordelan

#endif  // REPORT_LISTING_DOCUMENT_H_
