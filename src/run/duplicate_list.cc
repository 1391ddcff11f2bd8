// Finding the duplicates of the scan once every area is done: the names by
// sorting, the contents by reopening only the directories whose files share
// a length with another directory's and handing those files to the content
// search; then the list, built whole, to its file or to the console.
#include "run/duplicate_list.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <utility>

#include "hostfs/host_transfer.h"
#include "hostfs/same_content.h"
#include "report/listing_json.h"
#include "run/list_file.h"
#include "runtime/code_page.h"
#include "runtime/text.h"

namespace kordelan {

namespace {

// The list's lines, each filled in with its values.
constexpr char kSameName[] = "Same name: '{}' in {}";
constexpr char kSameContent[] = "Same content, {} bytes: {}";
constexpr char kPlace[] = "{} '{}{}'";  // one file of a group
constexpr char kSeparator[] = ", ";
constexpr char kNoPathEnd[] = "{}: the area's path has no end; its files were not compared";
constexpr char kNoDirectory[] = "{}: no directory '{}'; its files were not compared";
constexpr char kNotRead[] = "{}: directory '{}' could not be read; its files were not compared";
constexpr char kSameDirectory[] = "{}: directory '{}' is that of {}; its files are compared there";
constexpr char kLeftOut[] = "{}: '{}{}' changed or could not be read; it was not compared";
constexpr char kTotal[] = "Duplicates: {} names in two or more areas, {} files in {} groups";
constexpr char kBoardDirectory[] = ".";  // an empty path, as lines show it
constexpr char kListName[] = "duplicates list";
constexpr char kHashing[] = "Hashing files";

// The JSON document's members.
constexpr char kJsonNames[] = "same_names";
constexpr char kJsonContents[] = "same_contents";
constexpr char kJsonNotCompared[] = "not_compared";
constexpr char kJsonLeftOut[] = "left_out";
constexpr char kJsonName[] = "name";
constexpr char kJsonAreas[] = "areas";
constexpr char kJsonSize[] = "size";
constexpr char kJsonFiles[] = "files";
constexpr char kJsonArea[] = "area";
constexpr char kJsonPath[] = "path";
constexpr char kJsonDirectory[] = "directory";

// The name groups: each lookup name that two or more areas give.
std::vector<SameNameGroup> GroupNames(std::deque<NamedFile>* names) {
  std::sort(names->begin(), names->end(), [](const NamedFile& a, const NamedFile& b) {
    return a.name != b.name ? a.name < b.name : a.area < b.area;
  });
  std::vector<SameNameGroup> groups;
  for (size_t start = 0; start < names->size();) {
    size_t end = start;
    std::vector<uint32_t> areas;
    for (; end < names->size() && (*names)[end].name == (*names)[start].name; ++end) {
      if (areas.empty() || areas.back() != (*names)[end].area) areas.push_back((*names)[end].area);
    }
    if (areas.size() >= 2) {
      const auto& name = (*names)[start].name;
      groups.push_back({std::string(name.data(), strnlen(name.data(), name.size())), areas});
    }
    start = end;
  }
  return groups;
}

// A file of the scan: its directory and its place in that directory's
// listing.
struct FileRef {
  uint32_t directory = 0;
  uint32_t index = 0;
};

const CompactFile& FileOf(const DuplicateScan& scan, const FileRef& file) {
  return scan.directories[file.directory].listing.files[file.index];
}

// The scan's files whose length a file of another directory shares, in the
// order they were listed.
std::vector<FileRef> FilesToCompare(const DuplicateScan& scan) {
  std::vector<FileRef> order;
  for (size_t d = 0; d < scan.directories.size(); ++d) {
    const size_t files = scan.directories[d].listing.files.size();
    for (size_t i = 0; i < files; ++i) {
      order.push_back({static_cast<uint32_t>(d), static_cast<uint32_t>(i)});
    }
  }
  auto length = [&](const FileRef& file) { return FileOf(scan, file).length; };
  // By length, and in the order listed within one: sorted in place, as the
  // files may be many.
  std::sort(order.begin(), order.end(), [&](const FileRef& a, const FileRef& b) {
    if (length(a) != length(b)) return length(a) < length(b);
    return a.directory != b.directory ? a.directory < b.directory : a.index < b.index;
  });
  std::vector<FileRef> chosen;
  for (size_t start = 0; start < order.size();) {
    size_t end = start + 1;
    bool apart = false;
    for (; end < order.size() && length(order[end]) == length(order[start]); ++end) {
      apart = apart || order[end].directory != order[start].directory;
    }
    if (apart) chosen.insert(chosen.end(), order.begin() + start, order.begin() + end);
    start = end;
  }
  std::sort(chosen.begin(), chosen.end(), [](const FileRef& a, const FileRef& b) {
    return a.directory != b.directory ? a.directory < b.directory : a.index < b.index;
  });
  return chosen;
}

// The scanned directory `index` opened again from its area's record: a
// descriptor when it is still the directory listed, else -1.
int OpenScannedDirectory(RunContext& run, const DuplicateScan& scan, const BoardData& board,
                         size_t index) {
  const ScannedDirectory& listed = scan.directories[index];
  const AreaRecord& record = board.area_table[scan.areas[listed.area].area_index - 1];
  AreaDirectory directory = OpenAreaDirectory(run, record, board.area_root);
  int fd = directory.usable ? OpenAreaFiles(run, directory) : -1;
  DropAreaListing(run, directory);
  CloseAreaDirectory(run, &directory);
  if (fd < 0) return -1;
  struct stat info;
  if (RetryInterrupted([&] { return run.host->FStat(fd, &info); }) < 0 ||
      !(FileIdentity{info.st_dev, info.st_ino} == listed.listing.identity)) {
    run.host->Close(fd);
    return -1;
  }
  return fd;
}

DuplicatePlace PlaceOf(const DuplicateScan& scan, const FileRef& file) {
  const ScannedDirectory& directory = scan.directories[file.directory];
  return {directory.area, CompactName(directory.listing, FileOf(scan, file))};
}

// The content groups of the files to compare, and the files left out.
void GroupContents(RunContext& run, const DuplicateScan& scan, const BoardData& board, int threads,
                   ProgressLine* progress, DuplicateFindings* found) {
  const std::vector<FileRef> files = FilesToCompare(scan);
  if (files.empty()) return;
  std::vector<int> directory_fds(scan.directories.size(), -2);  // -2: not opened yet
  std::vector<ContentCandidate> candidates;
  std::vector<FileRef> compared;  // the scan's file of each candidate
  for (const FileRef& file : files) {
    int& fd = directory_fds[file.directory];
    if (fd == -2) fd = OpenScannedDirectory(run, scan, board, file.directory);
    if (fd < 0) {
      found->left_out.push_back(PlaceOf(scan, file));
      continue;
    }
    const CompactListing& listing = scan.directories[file.directory].listing;
    const CompactFile& listed = FileOf(scan, file);
    candidates.push_back({fd, CompactName(listing, listed), listed.length, file.directory});
    compared.push_back(file);
  }
  ContentSearch search;
  search.threads = threads;
  bool begun = false;  // the progress line of the hashing
  if (progress != nullptr) {
    search.progress = [&](uint64_t done, uint64_t total, uint64_t bytes, uint64_t total_bytes) {
      if (!begun) progress->Begin(kHashing, total, total_bytes);
      begun = true;
      progress->Advance(done, bytes);
    };
  }
  const SameContent same = FindSameContent(*run.host, candidates, search);
  if (progress != nullptr) progress->End();
  for (int fd : directory_fds) {
    if (fd >= 0) run.host->Close(fd);  // only read: its close result tells nothing
  }
  for (const std::vector<size_t>& group : same.groups) {
    SameContentGroup content;
    content.length = candidates[group.front()].length;
    for (size_t member : group) content.files.push_back(PlaceOf(scan, compared[member]));
    found->contents.push_back(std::move(content));
  }
  for (size_t member : same.left_out) found->left_out.push_back(PlaceOf(scan, compared[member]));
}

// The line of an area whose directory was to be compared but not listed,
// or "" when it was listed.
std::string NotComparedLine(const DuplicateScan& scan, const ScannedArea& area) {
  const std::string shown = area.shown.empty() ? kBoardDirectory : area.shown;
  switch (area.listing) {
    case AreaListing::Listed:
      if (area.same_directory_as < 0) return "";
      return FillIn(kSameDirectory,
                    {area.database_name, shown, scan.areas[area.same_directory_as].database_name});
    case AreaListing::NoPathEnd: return FillIn(kNoPathEnd, {area.database_name});
    case AreaListing::NoDirectory: return FillIn(kNoDirectory, {area.database_name, shown});
    case AreaListing::NotListed: break;
  }
  return FillIn(kNotRead, {area.database_name, shown});
}

std::string PlaceText(const DuplicateScan& scan, const DuplicatePlace& place) {
  const ScannedArea& area = scan.areas[place.area];
  return FillIn(kPlace, {area.database_name, area.shown_prefix, place.name});
}

// True iff `text` is valid UTF-8 in its shape: each lead byte followed by
// as many continuation bytes as it says.
bool IsUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t more = lead < 0x80             ? 0
                        : (lead & 0xE0) == 0xC0 ? 1
                        : (lead & 0xF0) == 0xE0 ? 2
                        : (lead & 0xF8) == 0xF0 ? 3
                                                : 4;
    if (more == 4 || i + more >= text.size() + (more == 0 ? 1 : 0)) return false;
    for (size_t k = 1; k <= more; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += more + 1;
  }
  return true;
}

// A board text (code page 437) as a JSON string.
std::string BoardJson(const std::string& text) { return JsonString(Utf8FromCp437(text)); }

// A file of a group as a JSON object: its area, and its path with the host
// name as it is when it is UTF-8, else read as code page 437.
// A JSON object of `members`, each a name and its value's JSON text.
std::string JsonObject(std::initializer_list<std::pair<const char*, std::string>> members) {
  std::string out = "{";
  for (const auto& [name, value] : members) {
    if (out.size() > 1) out += ',';
    out += JsonString(name);
    out += ':';
    out += value;
  }
  out += '}';
  return out;
}

template <typename Item, typename Format>
std::string JsonArray(const std::vector<Item>& items, Format format) {
  std::string out = "[";
  for (const Item& item : items) {
    if (out.size() > 1) out += ',';
    out += format(item);
  }
  out += ']';
  return out;
}

std::string PlaceJson(const DuplicateScan& scan, const DuplicatePlace& place) {
  const ScannedArea& area = scan.areas[place.area];
  std::string path = Utf8FromCp437(area.shown_prefix);
  path += IsUtf8(place.name) ? place.name : Utf8FromCp437(place.name);
  return JsonObject({{kJsonArea, BoardJson(area.database_name)}, {kJsonPath, JsonString(path)}});
}

size_t FilesIn(const DuplicateFindings& found) {
  size_t files = 0;
  for (const SameContentGroup& group : found.contents) files += group.files.size();
  return files;
}

}  // namespace

DuplicateFindings FindDuplicates(RunContext& run, DuplicateScan* scan, const BoardData& board,
                                 int threads, ProgressLine* progress) {
  FinishDuplicateScan(scan);
  DuplicateFindings found;
  found.names = GroupNames(&scan->names);
  GroupContents(run, *scan, board, threads, progress, &found);
  return found;
}

std::vector<std::string> DuplicateListLines(const DuplicateScan& scan,
                                            const DuplicateFindings& found) {
  std::vector<std::string> lines;
  for (const SameNameGroup& group : found.names) {
    std::string areas;
    for (uint32_t area : group.areas) {
      if (!areas.empty()) areas += kSeparator;
      areas += scan.areas[area].database_name;
    }
    lines.push_back(FillIn(kSameName, {group.name, areas}));
  }
  for (const SameContentGroup& group : found.contents) {
    std::string places;
    for (const DuplicatePlace& place : group.files) {
      if (!places.empty()) places += kSeparator;
      places += PlaceText(scan, place);
    }
    lines.push_back(FillIn(kSameContent, {std::to_string(group.length), places}));
  }
  for (const ScannedArea& area : scan.areas) {
    if (!area.with_directory) continue;
    if (std::string line = NotComparedLine(scan, area); !line.empty()) lines.push_back(line);
  }
  for (const DuplicatePlace& place : found.left_out) {
    const ScannedArea& area = scan.areas[place.area];
    lines.push_back(FillIn(kLeftOut, {area.database_name, area.shown_prefix, place.name}));
  }
  lines.push_back(
      FillIn(kTotal, {std::to_string(found.names.size()), std::to_string(FilesIn(found)),
                      std::to_string(found.contents.size())}));
  return lines;
}

std::string DuplicateListJson(const DuplicateScan& scan, const DuplicateFindings& found) {
  auto area_name = [&](uint32_t area) { return BoardJson(scan.areas[area].database_name); };
  auto place = [&](const DuplicatePlace& file) { return PlaceJson(scan, file); };
  auto name_group = [&](const SameNameGroup& group) {
    return JsonObject(
        {{kJsonName, BoardJson(group.name)}, {kJsonAreas, JsonArray(group.areas, area_name)}});
  };
  auto content_group = [&](const SameContentGroup& group) {
    return JsonObject(
        {{kJsonSize, std::to_string(group.length)}, {kJsonFiles, JsonArray(group.files, place)}});
  };
  std::vector<const ScannedArea*> not_compared;
  for (const ScannedArea& area : scan.areas) {
    if (area.with_directory && area.listing != AreaListing::Listed) not_compared.push_back(&area);
  }
  auto unlisted = [&](const ScannedArea* area) {
    return JsonObject(
        {{kJsonArea, BoardJson(area->database_name)}, {kJsonDirectory, BoardJson(area->shown)}});
  };
  return JsonObject({{kJsonNames, JsonArray(found.names, name_group)},
                     {kJsonContents, JsonArray(found.contents, content_group)},
                     {kJsonNotCompared, JsonArray(not_compared, unlisted)},
                     {kJsonLeftOut, JsonArray(found.left_out, place)}});
}

bool WriteDuplicateList(RunContext& run, DuplicateScan* scan, const BoardData& board, int threads,
                        ProgressLine* progress, bool json,
                        const std::optional<std::string>& host_path) {
  const DuplicateFindings found = FindDuplicates(run, scan, board, threads, progress);
  const std::vector<std::string> lines =
      json ? std::vector<std::string>{DuplicateListJson(*scan, found)}
           : DuplicateListLines(*scan, found);
  return WriteListLines(run, lines, host_path, kListName);
}

}  // namespace kordelan
