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
#include "boarddata/file_database.h"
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

}  // namespace

std::optional<std::string> PeekDataDirectory(RunContext& run) {
  std::optional<PeekedFile> chain = PeekFile(*run.host, run.names, kChainFile, kChainFileLimit);
  if (!chain || !chain->bytes) return std::nullopt;
  return LineOfText(*chain->bytes, kDataDirectoryLine);
}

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

  const int64_t area_list_limit =
      static_cast<int64_t>(MaxTableRecords(kAreaRecordSize)) * kAreaRecordSize;
  std::optional<PeekedFile> area_list =
      PeekFile(*run.host, run.names, *data_directory + kAreaListFile, area_list_limit);
  if (!area_list) return found;
  found.push_back(area_list->identity);
  if (!area_list->bytes) return found;
  const std::string& bytes = *area_list->bytes;
  for (size_t at = 0; at + kAreaRecordSize <= bytes.size(); at += kAreaRecordSize) {
    AreaRecord record;
    std::memcpy(record.data(), bytes.data() + at, kAreaRecordSize);
    if (std::optional<std::string> name = PeekAreaName(record)) {
      AddIdentity(run, *data_directory + *name + kDatabaseExtension, &found);
      if (!with_backups) continue;
      AddIdentity(run, *data_directory + *name + kBackupExtension, &found);
      AddIdentity(run, *data_directory + *name + kTemporaryBackupExtension, &found);
    }
  }
  return found;
}

}  // namespace kordelan
