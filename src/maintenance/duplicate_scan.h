// What --duplicates gathers from each area while the run holds it: the
// lookup names its records give, and its directory's files that are long
// enough to be compared, listed on threads of their own while the run goes
// on, and kept small (a board may have hundreds of thousands of files)
// until every area is done.
#ifndef MAINTENANCE_DUPLICATE_SCAN_H_
#define MAINTENANCE_DUPLICATE_SCAN_H_

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "boarddata/area_directory.h"
#include "boarddata/file_database.h"
#include "hostfs/directory_lister.h"
#include "maintenance/orphan_scan.h"
#include "runtime/run_context.h"

namespace kordelan {

// The longest lookup name: 8 bytes, a dot and 3.
constexpr size_t kLookupNameWidth = 12;

// One area as the scan took it.
struct ScannedArea {
  int area_index = 0;           // from 1, in DIRS.DAT
  std::string database_name;    // NAME.DIR
  std::string shown;            // its directory as its record holds it
  std::string shown_prefix;     // with its separator, as its files are shown
  bool with_directory = false;  // its directory was to be compared (area paths)
  AreaListing listing = AreaListing::NotListed;
  int same_directory_as = -1;   // the earlier scanned area that listed its directory
  int64_t listing_number = -1;  // its directory's listing, while the lister has it
};

// A record's lookup name in capitals, NUL-padded, and the scanned area
// that gives it.
struct NamedFile {
  std::array<char, kLookupNameWidth> name{};
  uint32_t area = 0;
};

// A listed directory: which host directory it is, the scanned area whose
// files it holds, and those files.
struct ScannedDirectory {
  uint32_t area = 0;
  CompactListing listing;
};

struct DuplicateScan {
  int64_t min_length = 0;  // shorter files are not kept
  int threads = 1;         // that list the areas' directories
  std::vector<ScannedArea> areas;
  std::deque<NamedFile> names;
  // Filled in by FinishDuplicateScan, each host directory once.
  std::vector<ScannedDirectory> directories;
  std::unique_ptr<DirectoryLister> lister;
};

// Takes the area at `area_index` into the scan, once however often the run
// takes it: the lookup names of the records of `database` and, when
// `directory` is given, its directory, handed to the lister. Reads only;
// prints nothing and raises nothing.
void ScanAreaForDuplicates(RunContext& run, DuplicateScan* scan, int area_index,
                           const std::string& database_name, const FileDatabase& database,
                           const AreaDirectory* directory);

// Waits for the directories' listings and keeps each host directory once,
// under the first area that listed it; the areas after it say whose it is.
void FinishDuplicateScan(DuplicateScan* scan);

}  // namespace kordelan

#endif  // MAINTENANCE_DUPLICATE_SCAN_H_
