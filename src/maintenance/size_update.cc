// The size update: every record whose file opens gets the file's present
// length and is written back where it stands in the database file.
#include "maintenance/size_update.h"

#include <algorithm>
#include <cstdint>

#include "boarddata/board_records.h"
#include "common/records.h"
#include "common/stop_signals.h"
#include "common/text.h"

namespace kordelan {

namespace {

constexpr char kUpdatingSizes[] = "Updating sizes... ";
constexpr int kBaseNameWidth = 8;
constexpr int kExtensionWidth = 4;
constexpr int64_t kLargestFileSize = INT32_MAX;

// True iff `name` would reach outside the working directory: it holds a
// separator or starts with a drive.
bool LeavesWorkingDirectory(const std::string& name) {
  if (name.find_first_of("\\/") != std::string::npos) return true;
  return name.size() >= 2 && name[1] == ':';
}

// Opens the file named `lookup_name` as ProbeFile does, but keeps it open
// long enough to take its length. True iff it opened; `length` is then set.
bool TakeFileLength(RunContext& run, const std::string& lookup_name, int64_t* length) {
  run.trapped_error = 0;
  if (LeavesWorkingDirectory(lookup_name)) {
    Raise(run.io, kFileNotFound);  // never looked up: it counts as missing
    return false;
  }
  int number = LowestFreeChannel(run.io);
  OpenChannel(run.io, "I", number, lookup_name);
  if (run.trapped_error != 0) return false;
  *length = ChannelLength(run.io, number);
  CloseChannel(run.io, number);
  return true;
}

}  // namespace

std::string SizeLookupName(const std::string& file_name) {
  return TrimRight(LeftPart(file_name, kBaseNameWidth)) +
         TrimRight(RightPart(file_name, kExtensionWidth));
}

void UpdateSizes(RunContext& run, FileDatabase& database, bool reread_records) {
  PrintMessage(run, kUpdatingSizes);
  const int n = database.file_count;
  for (int j = 1; j <= n; ++j) {
    EndRunIfStopped();  // every record written so far is whole
    FileRecord& entry = database.file_table[j - 1];
    if (reread_records) {
      ReadRecord(run.io, database.database_channel, j + kDatabaseHeaderRecords, entry.data(),
                 kFileRecordSize);
    }
    int64_t length = 0;
    if (!TakeFileLength(run, SizeLookupName(FileName(entry)), &length)) continue;
    SetFileSize(entry, static_cast<int32_t>(std::min(length, kLargestFileSize)));
    HeldStopSignals hold;
    WriteRecord(run.io, database.database_channel, j + kDatabaseHeaderRecords, entry.data(),
                kFileRecordSize);
  }
  CloseChannel(run.io, database.database_channel);
  database.database_channel = 0;
}

}  // namespace kordelan
