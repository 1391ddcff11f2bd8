// Refreshing the size field of each file record from the file it names, in
// the directory the run works in.
#ifndef MAINTENANCE_SIZE_UPDATE_H_
#define MAINTENANCE_SIZE_UPDATE_H_

#include <string>

#include "boarddata/file_database.h"
#include "common/run_context.h"

namespace kordelan {

// The name a record's file is looked up under: the first 8 bytes of the
// stored name and its last 4, each without trailing blanks.
std::string SizeLookupName(const std::string& file_name);

// Stores each found file's length in its record and writes the record back
// to its place; closes `database_channel` at the end. With
// `reread_records` (the file was sorted since it was loaded), each record is
// first read afresh from its place.
void UpdateSizes(RunContext& run, FileDatabase& database, bool reread_records);

}  // namespace kordelan

#endif  // MAINTENANCE_SIZE_UPDATE_H_
