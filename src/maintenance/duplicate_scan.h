// What --duplicates gathers from each area while the run holds it: the
// lookup names its records give, and its directory's files that are long
// enough to be compared, kept small (a board may have hundreds of
// thousands of files) until every area is done.
#ifndef MAINTENANCE_DUPLICATE_SCAN_H_
#define MAINTENANCE_DUPLICATE_SCAN_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "boarddata/area_directory.h"
#include "boarddata/file_database.h"
#include "hostfs/host_peek.h"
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
  int same_directory_as = -1;  // the earlier scanned area that listed its directory
};

// A record's lookup name in capitals, NUL-padded, and the scanned area
// that gives it.
struct NamedFile {
  std::array<char, kLookupNameWidth> name{};
  uint32_t area = 0;
};

// A listed directory: which host directory it is and the scanned area
// whose files it holds.
struct ScannedDirectory {
  FileIdentity identity;
  uint32_t area = 0;
};

// A file of a listed directory: its length, its name (an offset into the
// scan's `file_names`, NUL-ended) and its directory.
struct ListedFile {
  int64_t length = 0;
  uint32_t name = 0;
  uint32_t directory = 0;
};

struct DuplicateScan {
  int64_t min_length = 0;  // shorter files are not kept
  std::vector<ScannedArea> areas;
  std::vector<NamedFile> names;
  std::vector<ScannedDirectory> directories;
  std::vector<ListedFile> files;
  std::string file_names;
};

// Takes the area at `area_index` into the scan, once however often the run
// takes it: the lookup names of the records of `database` and, when
// `directory` is given, the files of its directory of at least
// `min_length` bytes, a directory that an earlier area listed counted
// there. Reads only; prints nothing and raises nothing.
void ScanAreaForDuplicates(RunContext& run, DuplicateScan* scan, int area_index,
                           const std::string& database_name, const FileDatabase& database,
                           const AreaDirectory* directory);

// The name of `file`.
std::string ListedFileName(const DuplicateScan& scan, const ListedFile& file);

}  // namespace kordelan

#endif  // MAINTENANCE_DUPLICATE_SCAN_H_
