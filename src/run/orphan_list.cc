// The files no record names, listed: the lines are built whole from the
// areas' scans once every area is done, and they go to a host file or to
// the console.
#include "run/orphan_list.h"

#include <map>
#include <utility>

#include "hostfs/dos_names.h"
#include "run/list_file.h"
#include "runtime/channel.h"
#include "runtime/text.h"

namespace kordelan {

namespace {

// The list's lines, each filled in with its values.
constexpr char kNamedByNone[] = "{}: '{}{}' named by no record";
constexpr char kFilesOrphaned[] = "{}: {} of {} files orphaned";
constexpr char kNoPathEnd[] = "{}: the area's path has no end; its files were not listed";
constexpr char kNoDirectory[] = "{}: no directory '{}'; its files were not listed";
constexpr char kNotRead[] = "{}: directory '{}' could not be read; its files were not listed";
constexpr char kSameDirectory[] = "{}: directory '{}' is that of {}; its files are counted there";
constexpr char kShared[] = "Shared file: {}";
constexpr char kPlace[] = "{} '{}{}'";  // one place of a shared file
constexpr char kPlaceSeparator[] = ", ";
constexpr char kTotal[] = "Orphans: {} files in {} areas; {} files shared";
constexpr char kBoardDirectory[] = ".";  // an empty path, as lines show it
constexpr char kListName[] = "orphans list";

using Identity = std::pair<dev_t, ino_t>;

Identity KeyOf(const FileIdentity& identity) { return {identity.device, identity.inode}; }

// Where a host file was found: the area that counts the directory, and the
// entry's name in it.
struct Place {
  const AreaOrphans* area;
  const std::string* name;
};

// A host directory that one or more areas listed: the first of them, and
// the names the records of all of them give.
struct ListedDirectory {
  const AreaOrphans* first;
  std::set<std::string> named;
};

// Every host directory the areas listed, each once.
std::map<Identity, ListedDirectory> GroupDirectories(const std::vector<AreaOrphans>& areas) {
  std::map<Identity, ListedDirectory> directories;
  for (const AreaOrphans& area : areas) {
    if (area.listing != AreaListing::Listed) continue;
    auto entry =
        directories.try_emplace(KeyOf(area.directory.identity), ListedDirectory{&area, {}}).first;
    entry->second.named.insert(area.named.begin(), area.named.end());
  }
  return directories;
}

// The area's directory as its lines show it.
std::string ShownDirectory(const AreaOrphans& area) {
  return area.shown.empty() ? kBoardDirectory : area.shown;
}

// The line of an area that was not listed.
std::string NotListedLine(const AreaOrphans& area) {
  if (area.listing == AreaListing::NoPathEnd) return FillIn(kNoPathEnd, {area.database_name});
  if (area.listing == AreaListing::NoDirectory) {
    return FillIn(kNoDirectory, {area.database_name, ShownDirectory(area)});
  }
  return FillIn(kNotRead, {area.database_name, ShownDirectory(area)});
}

// The orphan lines of the directory the area counts, then its line of
// counts; adds the orphans to `total`.
void AddDirectoryLines(const AreaOrphans& area, const std::set<std::string>& named,
                       std::vector<std::string>* lines, size_t* total) {
  size_t orphans = 0;
  for (const DirectoryFile& file : area.directory.files) {
    if (named.count(DosCapitals(file.name))) continue;
    lines->push_back(FillIn(kNamedByNone, {area.database_name, area.shown_prefix, file.name}));
    ++orphans;
  }
  lines->push_back(FillIn(kFilesOrphaned, {area.database_name, std::to_string(orphans),
                                           std::to_string(area.directory.files.size())}));
  *total += orphans;
}

// The lines of the host files found in two or more different directories,
// in the order they were first found.
std::vector<std::string> SharedLines(const std::vector<AreaOrphans>& areas,
                                     const std::map<Identity, ListedDirectory>& directories) {
  std::vector<Identity> order;
  std::map<Identity, std::vector<Place>> places;
  for (const auto& area : areas) {
    if (area.listing != AreaListing::Listed) continue;
    if (directories.at(KeyOf(area.directory.identity)).first != &area) continue;
    for (const DirectoryFile& file : area.directory.files) {
      std::vector<Place>& found = places[KeyOf(file.identity)];
      if (found.empty()) order.push_back(KeyOf(file.identity));
      found.push_back({&area, &file.name});
    }
  }
  std::vector<std::string> lines;
  for (const Identity& identity : order) {
    const std::vector<Place>& found = places[identity];
    bool apart = false;
    for (const Place& place : found) apart = apart || place.area != found.front().area;
    if (!apart) continue;  // two names in one directory share nothing between areas
    std::string where;
    for (const Place& place : found) {
      if (&place != &found.front()) where += kPlaceSeparator;
      where += FillIn(kPlace, {place.area->database_name, place.area->shown_prefix, *place.name});
    }
    lines.push_back(FillIn(kShared, {where}));
  }
  return lines;
}

}  // namespace

std::vector<std::string> OrphanListLines(const std::vector<AreaOrphans>& areas) {
  const std::map<Identity, ListedDirectory> directories = GroupDirectories(areas);
  std::vector<std::string> lines;
  size_t total = 0;
  for (const AreaOrphans& area : areas) {
    if (area.listing != AreaListing::Listed) {
      lines.push_back(NotListedLine(area));
      continue;
    }
    const ListedDirectory& listed = directories.at(KeyOf(area.directory.identity));
    if (listed.first != &area) {
      lines.push_back(FillIn(
          kSameDirectory, {area.database_name, ShownDirectory(area), listed.first->database_name}));
      continue;
    }
    AddDirectoryLines(area, listed.named, &lines, &total);
  }
  std::vector<std::string> shared = SharedLines(areas, directories);
  lines.insert(lines.end(), shared.begin(), shared.end());
  lines.push_back(FillIn(kTotal, {std::to_string(total), std::to_string(areas.size()),
                                  std::to_string(shared.size())}));
  return lines;
}

bool WriteOrphanList(RunContext& run, const std::vector<AreaOrphans>& areas,
                     const std::optional<std::string>& host_path) {
  return WriteListLines(run, OrphanListLines(areas), host_path, kListName);
}

}  // namespace kordelan
