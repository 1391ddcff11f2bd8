// Taking each area into the duplicate scan: its records' lookup names as
// the size update spells them, and its directory handed to the lister;
// at the end each host directory kept once, in the order of the areas.
#include "maintenance/duplicate_scan.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "hostfs/dos_names.h"
#include "maintenance/size_update.h"

namespace kordelan {

namespace {

// True iff the area at `area_index` is in the scan already.
bool IsScanned(const DuplicateScan& scan, int area_index) {
  return std::any_of(scan.areas.begin(), scan.areas.end(),
                     [&](const ScannedArea& area) { return area.area_index == area_index; });
}

void AddNames(DuplicateScan* scan, uint32_t area, const FileDatabase& database) {
  std::string name;
  for (const FileRecord& record : database.file_table) {
    AssignDosCapitals(OpenableLookupName(record), &name);
    // A name of exactly 12 bytes fills the array and has no NUL after it, so readers must stop at
    // kLookupNameWidth.
    if (name.empty() || name.size() > kLookupNameWidth) continue;
    NamedFile named;
    std::memcpy(named.name.data(), name.data(), name.size());
    named.area = area;
    scan->names.push_back(named);
  }
}

void AddDirectory(RunContext& run, DuplicateScan* scan, ScannedArea* scanned,
                  const AreaDirectory& directory) {
  if (!directory.usable) {
    const bool no_end = directory.shown.empty() && directory.prefix.empty();
    scanned->listing = no_end ? AreaListing::NoPathEnd : AreaListing::NoDirectory;
    return;
  }
  const int fd = OpenAreaFiles(run, directory);
  // The listing stays NotListed and the number -1, so FinishDuplicateScan passes over this area.
  if (fd < 0) return;  // not listed
  // Made for the first directory that opens; a scan without one has no lister to wait for.
  if (!scan->lister) {
    scan->lister = std::make_unique<DirectoryLister>(*run.host, scan->threads, scan->min_length);
  }
  // The number is this directory's index in the listings that Finish returns.
  scanned->listing_number = static_cast<int64_t>(scan->lister->Submit(fd));
}

using Identity = std::pair<dev_t, ino_t>;

}  // namespace

void ScanAreaForDuplicates(RunContext& run, DuplicateScan* scan, int area_index,
                           const std::string& database_name, const FileDatabase& database,
                           const AreaDirectory* directory) {
  if (IsScanned(*scan, area_index)) return;
  // The place in scan->areas, not the board's number: the first area scanned gets 0 even when its
  // area_index is 5. It must be taken before the push_back below.
  const auto area = static_cast<uint32_t>(scan->areas.size());
  ScannedArea scanned;
  scanned.area_index = area_index;
  scanned.database_name = database_name;
  if (directory != nullptr) {
    scanned.with_directory = true;
    scanned.shown = directory->shown;
    scanned.shown_prefix = directory->shown_prefix;
    AddDirectory(run, scan, &scanned, *directory);
  }
  scan->areas.push_back(std::move(scanned));
  AddNames(scan, area, database);
}

void FinishDuplicateScan(DuplicateScan* scan) {
  if (!scan->lister) return;
  std::vector<CompactListing> listings = scan->lister->Finish();
  // With the lister gone, a second call returns at once and leaves the results as they are.
  scan->lister.reset();
  std::map<Identity, uint32_t> first_area;  // of each host directory
  for (size_t area = 0; area < scan->areas.size(); ++area) {
    ScannedArea& scanned = scan->areas[area];
    if (scanned.listing_number < 0) continue;
    CompactListing& listing = listings[static_cast<size_t>(scanned.listing_number)];
    scanned.listing_number = -1;
    if (!listing.listed) continue;
    scanned.listing = AreaListing::Listed;
    // Device and inode tell directories apart, not paths, so two areas that reach one directory by
    // different paths count as the same.
    const Identity identity{listing.identity.device, listing.identity.inode};
    // An identity already in the map keeps its earlier area: if areas 0 and 2 list one directory,
    // area 2 gets same_directory_as 0 and only area 0 enters directories.
    auto [entry, first] = first_area.try_emplace(identity, static_cast<uint32_t>(area));
    if (!first) {
      scanned.same_directory_as = static_cast<int>(entry->second);
      // Frees the repeated file list now rather than when all areas are done.
      listing = CompactListing{};
      continue;
    }
    scan->directories.push_back({static_cast<uint32_t>(area), std::move(listing)});
  }
}

}  // namespace kordelan
