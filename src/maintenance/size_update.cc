// The size update's lookups: every record whose file opens gets the file's
// length. Nothing is raised here: a failure that ends the run is handed
// back, so that the records before it are written first. Also the entry
// names under which a lookup finds a record's file.
#include "maintenance/size_update.h"

#include <algorithm>
#include <cstring>

#include "common/channel.h"
#include "common/conditions.h"
#include "common/dos_names.h"
#include "common/stop_signals.h"
#include "common/text.h"

namespace kordelan {

namespace {

constexpr int kBaseNameWidth = 8;
constexpr int kExtensionWidth = 4;
constexpr int64_t kLargestFileSize = INT32_MAX;

// True iff `name` would reach outside the working directory: it holds a
// separator or starts with a drive.
bool LeavesWorkingDirectory(const std::string& name) {
  if (name.find_first_of("\\/") != std::string::npos) return true;
  return name.size() >= 2 && name[1] == ':';
}

// Looks up the file of `record`: 0 with `*length` set, or the condition the
// lookup met (a tolerated one: the file counts as missing).
int LookUpSize(RunContext& run, const FileRecord& record, const std::string& prefix,
               int64_t* length) {
  if (std::memchr(&record[kFileNameOffset], '\0', kFileNameWidth) == nullptr) {
    return kIllegalFunctionCall;  // a name without its end is no text
  }
  std::string name = SizeLookupName(FileName(record));
  if (name.empty()) return kBadFileNameOrNumber;
  if (LeavesWorkingDirectory(name)) return kFileNotFound;  // never looked up: missing
  return TakeFileLength(run.io, prefix + name, length);
}

}  // namespace

std::vector<std::string> SizeLookupEntries(RunContext& run, const FileRecord& record) {
  std::vector<std::string> entries;
  if (std::memchr(&record[kFileNameOffset], '\0', kFileNameWidth) == nullptr) return entries;
  std::string name = SizeLookupName(FileName(record));
  if (name.empty() || LeavesWorkingDirectory(name)) return entries;
  ExpandedPath path;
  if (run.names.ExpandPath(name, &path) != 0 || !path.file) return entries;
  for (const std::string& spelling : HostSpellings(*path.file)) {
    entries.push_back(DosCapitals(spelling));
  }
  return entries;
}

std::string SizeLookupName(const std::string& file_name) {
  return TrimRight(LeftPart(file_name, kBaseNameWidth)) +
         TrimRight(RightPart(file_name, kExtensionWidth));
}

SizeLookups LookUpSizes(RunContext& run, const std::vector<FileRecord>& records,
                        const std::string& prefix) {
  SizeLookups lookups;
  lookups.sizes.reserve(records.size());
  for (const FileRecord& record : records) {
    EndRunIfStopped();  // nothing is written yet
    int64_t length = 0;
    int condition = LookUpSize(run, record, prefix, &length);
    if (condition != 0 && !IsTolerated(condition)) {
      lookups.failure = condition;
      break;
    }
    if (condition != 0) {
      lookups.sizes.push_back(std::nullopt);
    } else {
      lookups.sizes.push_back(static_cast<int32_t>(std::min(length, kLargestFileSize)));
    }
  }
  return lookups;
}

}  // namespace kordelan
