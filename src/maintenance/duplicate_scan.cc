// Taking each area into the duplicate scan: its records' lookup names as
// the size update spells them, and its directory's files as they were
// listed, each kept in a few bytes.
#include "maintenance/duplicate_scan.h"

#include <algorithm>
#include <cstring>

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
  for (const FileRecord& record : database.file_table) {
    const std::string name = DosCapitals(OpenableLookupName(record));
    if (name.empty() || name.size() > kLookupNameWidth) continue;
    NamedFile named;
    std::memcpy(named.name.data(), name.data(), name.size());
    named.area = area;
    scan->names.push_back(named);
  }
}

// The index of the scanned directory that is `identity`, or -1.
int FindDirectory(const DuplicateScan& scan, const FileIdentity& identity) {
  for (size_t i = 0; i < scan.directories.size(); ++i) {
    if (scan.directories[i].identity == identity) return static_cast<int>(i);
  }
  return -1;
}

void AddFiles(RunContext& run, DuplicateScan* scan, uint32_t area, const AreaDirectory& directory) {
  ScannedArea& scanned = scan->areas[area];
  if (!directory.usable) {
    const bool no_end = directory.shown.empty() && directory.prefix.empty();
    scanned.listing = no_end ? AreaListing::NoPathEnd : AreaListing::NoDirectory;
    return;
  }
  DirectoryFiles listed;
  if (!ListAreaFiles(run, directory, &listed)) return;
  scanned.listing = AreaListing::Listed;
  if (int earlier = FindDirectory(*scan, listed.identity); earlier >= 0) {
    scanned.same_directory_as = static_cast<int>(scan->directories[earlier].area);
    return;
  }
  const auto index = static_cast<uint32_t>(scan->directories.size());
  scan->directories.push_back({listed.identity, area});
  for (const DirectoryFile& file : listed.files) {
    if (file.length < scan->min_length) continue;
    scan->files.push_back({file.length, static_cast<uint32_t>(scan->file_names.size()), index});
    scan->file_names += file.name;
    scan->file_names += '\0';
  }
}

}  // namespace

void ScanAreaForDuplicates(RunContext& run, DuplicateScan* scan, int area_index,
                           const std::string& database_name, const FileDatabase& database,
                           const AreaDirectory* directory) {
  if (IsScanned(*scan, area_index)) return;
  const auto area = static_cast<uint32_t>(scan->areas.size());
  ScannedArea scanned;
  scanned.area_index = area_index;
  scanned.database_name = database_name;
  if (directory != nullptr) {
    scanned.with_directory = true;
    scanned.shown = directory->shown;
    scanned.shown_prefix = directory->shown_prefix;
  }
  scan->areas.push_back(std::move(scanned));
  AddNames(scan, area, database);
  if (directory != nullptr) AddFiles(run, scan, area, *directory);
}

std::string ListedFileName(const DuplicateScan& scan, const ListedFile& file) {
  return std::string(scan.file_names.c_str() + file.name);
}

}  // namespace kordelan
