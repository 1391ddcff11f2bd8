// An area's records reach its file in one positioned write, entered into the
// journal first; a write that fails is undone with the load order before the
// failure travels on.
#include "maintenance/record_region.h"

#include <string_view>

#include "common/conditions.h"
#include "common/records.h"
#include "common/stop_signals.h"

namespace kordelan {

namespace {

constexpr int kRestoreAttempts = 3;
constexpr int64_t kRegionOffset = kFileRecordSize;  // after the header record

static_assert(sizeof(FileRecord) == kFileRecordSize, "records lie back to back in a table");

// The bytes of `records`, back to back, as the table holds them.
std::string_view RegionOf(const std::vector<FileRecord>& records) {
  return {reinterpret_cast<const char*>(records.data()), records.size() * kFileRecordSize};
}

const unsigned char* Bytes(std::string_view region) {
  return reinterpret_cast<const unsigned char*>(region.data());
}

}  // namespace

void WriteRecordRegion(RunContext& run, const FileDatabase& database, Journal& journal,
                       const std::vector<FileRecord>& records) {
  HeldStopSignals hold;
  const int channel = database.database_channel;
  if (int refusal = RegionWriteRefusal(run.io, channel); refusal != 0) {
    RaiseWriteFailure(run.io, channel, refusal);  // nothing journaled, nothing written
    return;
  }
  std::string_view updated = RegionOf(records);
  std::string_view original = RegionOf(database.file_table);
  if (int condition = JournalRegionWrite(run, journal, channel, kRegionOffset, original, updated)) {
    AsRunFailure([&] { RaiseWriteFailure(run.io, channel, condition); });  // the file is untouched
  }
  int condition = WriteRegion(run.io, channel, kRegionOffset, Bytes(updated), updated.size());
  if (condition == 0) {
    if (int settled = SettleRegionWrite(run, journal, channel)) {
      AsRunFailure([&] { RaiseWriteFailure(run.io, channel, settled); });
    }
    return;
  }
  for (int attempt = 0; attempt < kRestoreAttempts; ++attempt) {
    if (WriteRegion(run.io, channel, kRegionOffset, Bytes(original), original.size()) != 0) {
      continue;
    }
    // The old order is back: the entry is done with, unless it cannot be cut.
    if (SettleRegionWrite(run, journal, channel) != 0) break;
    RaiseWriteFailure(run.io, channel, condition);
    return;
  }
  // The file may hold part of either order: only the journal's entry mends it.
  AsRunFailure([&] { RaiseWriteFailure(run.io, channel, condition); });
}

}  // namespace kordelan
