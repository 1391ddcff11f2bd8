// Finding the board's own files ahead of the run, through the same names the
// run will open them by: line 18 of CHAIN.TXT, DIRS.DAT in that directory,
// and NAME.DIR beside it for each area record.
#include "boarddata/board_look_ahead.h"

#include <cstring>
#include <optional>
#include <string>

#include "boarddata/board_paths.h"
#include "boarddata/board_records.h"
#include "boarddata/database_backup.h"
#include "boarddata/dirs_json.h"
#include "boarddata/file_database.h"
#include "boarddata/journal_format.h"
#include "hostfs/dos_names.h"
#include "runtime/line_rule.h"
#include "runtime/records.h"

namespace kordelan {

namespace {

// CHAIN.TXT is a few hundred bytes; a text file far beyond that is no CHAIN.TXT.
constexpr int64_t kChainFileLimit = 1 << 20;

// An area's name field as the run reads it: its text up to the first NUL,
// none when it has no NUL (the run then stops when it reaches that area).
std::optional<std::string> PeekAreaName(const AreaRecord& record) {
  const void* end = std::memchr(&record[kDirNameOffset], '\0', kDirNameWidth);
  if (end == nullptr) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(&record[kDirNameOffset]),
                     static_cast<const unsigned char*>(end) - &record[kDirNameOffset]);
}

void AddIdentity(RunContext& run, const std::string& name, std::vector<FileIdentity>* found) {
  if (std::optional<FileIdentity> identity = IdentifyFile(*run.host, run.names, name)) {
    found->push_back(*identity);
  }
}

// The board's files by name: beside CHAIN.TXT, in the data directory, and
// those of each area.
constexpr const char* kWorkingDirectoryBoardFiles[] = {kChainFile, "CONFIG.JSON"};
constexpr const char* kDataDirectoryBoardFiles[] = {kAreaListFile, "DIRS.JSON", kJournalFile,
                                                    "ALLOW.DAT"};
constexpr const char* kAreaFileExtensions[] = {
    kDatabaseExtension,        kBackupExtension,
    kTemporaryBackupExtension, ".EXT",
    kSmallFileBackupExtension, kTemporarySmallFileBackupExtension};

}  // namespace

std::optional<std::string> PeekDataDirectory(RunContext& run) {
  std::optional<PeekedFile> chain = PeekFile(*run.host, run.names, kChainFile, kChainFileLimit);
  if (!chain || !chain->bytes) return std::nullopt;
  return LineOfText(*chain->bytes, kDataDirectoryLine);
}

namespace {

// The names of the areas DIRS.DAT in `data_directory` lists, as far as it
// can be read, with its identity when it can be found.
struct PeekedAreaList {
  std::optional<FileIdentity> identity;
  std::vector<std::string> names;
};
PeekedAreaList PeekAreaNames(RunContext& run, const std::string& data_directory) {
  PeekedAreaList list;
  const int64_t area_list_limit =
      static_cast<int64_t>(MaxTableRecords(kAreaRecordSize)) * kAreaRecordSize;
  std::optional<PeekedFile> area_list =
      PeekFile(*run.host, run.names, data_directory + kAreaListFile, area_list_limit);
  if (!area_list) return list;
  list.identity = area_list->identity;
  if (!area_list->bytes) return list;
  const std::string& bytes = *area_list->bytes;
  for (size_t at = 0; at + kAreaRecordSize <= bytes.size(); at += kAreaRecordSize) {
    AreaRecord record;
    std::memcpy(record.data(), bytes.data() + at, kAreaRecordSize);
    if (std::optional<std::string> name = PeekAreaName(record)) list.names.push_back(*name);
  }
  return list;
}

// The data directory the run will read: `given`, or line 18 of CHAIN.TXT.
std::optional<std::string> DataDirectoryOf(RunContext& run, std::optional<std::string> given) {
  return given ? given : PeekDataDirectory(run);
}

// True iff `name` is a file name alone, with no directory or drive in it.
bool IsBareName(const std::string& name) { return name.find_first_of("\\/:") == std::string::npos; }

}  // namespace

std::vector<FileIdentity> LookAheadBoardFiles(RunContext& run,
                                              std::optional<std::string> data_directory,
                                              bool with_backups) {
  std::vector<FileIdentity> found;
  std::optional<PeekedFile> chain = PeekFile(*run.host, run.names, kChainFile, kChainFileLimit);
  if (chain) found.push_back(chain->identity);
  if (!data_directory && chain && chain->bytes) {
    data_directory = LineOfText(*chain->bytes, kDataDirectoryLine);
  }
  if (!data_directory) return found;
  PeekedAreaList area_list = PeekAreaNames(run, *data_directory);
  if (area_list.identity) found.push_back(*area_list.identity);
  for (const std::string& name : area_list.names) {
    AddIdentity(run, *data_directory + name + kDatabaseExtension, &found);
    if (!with_backups) continue;
    AddIdentity(run, *data_directory + name + kBackupExtension, &found);
    AddIdentity(run, *data_directory + name + kTemporaryBackupExtension, &found);
  }
  return found;
}

BoardNames LookAheadBoardNames(RunContext& run, std::optional<std::string> data_directory) {
  BoardNames board;
  // Each name goes in the directory of `beside` (a place found once), folded
  // whole as the board's lookup folds the names it lists; a name with a
  // directory of its own is found on its own.
  auto add_beside = [&](const std::optional<OutputPlace>& beside, const std::string& directory,
                        const std::string& name) {
    std::optional<OutputPlace> place;
    if (!IsBareName(name)) {
      place = PlaceOfBoardName(*run.host, run.names, directory + name, /*with_above=*/false);
    } else if (beside) {
      place = OutputPlace{beside->directory, {}, DosCapitals(name), std::nullopt};
    }
    if (place) board.places.push_back(std::move(*place));
  };
  const std::optional<OutputPlace> chain =
      PlaceOfBoardName(*run.host, run.names, kChainFile, /*with_above=*/false);
  for (const char* name : kWorkingDirectoryBoardFiles) add_beside(chain, "", name);
  data_directory = DataDirectoryOf(run, data_directory);
  if (!data_directory) return board;
  const std::optional<OutputPlace> area_list =
      PlaceOfBoardName(*run.host, run.names, *data_directory + kAreaListFile);
  if (!area_list) return board;  // no data directory to find
  board.data_directory = area_list->directory;
  for (const char* name : kDataDirectoryBoardFiles) add_beside(area_list, *data_directory, name);
  std::vector<std::string> areas = PeekAreaNames(run, *data_directory).names;
  // The areas of dirs.json, which a WWIV 5 board reads first, count too.
  if (std::optional<std::vector<AreaRecord>> listed = ReadDirsJson(run, *data_directory)) {
    for (const AreaRecord& record : *listed)
      areas.push_back(FieldText(&record[kDirNameOffset], kDirNameWidth));
  }
  for (const std::string& area : areas) {
    for (const char* extension : kAreaFileExtensions) {
      add_beside(area_list, *data_directory, area + extension);
    }
  }
  return board;
}

}  // namespace kordelan
