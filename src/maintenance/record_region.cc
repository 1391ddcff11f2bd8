// An area's records reach its file in one positioned write (and a cut when
// the file shrinks), entered into the journal first; a write that fails is
// undone with what was loaded before the failure travels on.
#include "maintenance/record_region.h"

#include <algorithm>
#include <string_view>

#include "boarddata/live_database.h"
#include "hostfs/conditions.h"
#include "hostfs/host_transfer.h"
#include "hostfs/stop_signals.h"
#include "runtime/records.h"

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

// Ends the run with `failure` while the journal's entry stays pending:
// the lock on the channel's file is left to the guard, which holds it until
// it has finished the entry, so closing the channel lets go of the run's
// descriptor without letting go of the lock.
[[noreturn]] void FailWithEntryPending(RunContext& run, int channel, const Failure& failure) {
  if (Channel* open = FindChannel(run.io, channel)) open->locked = false;
  AsRunFailure([&] { RaiseWriteFailure(run.io, channel, failure); });
  RaiseUnrecoverable(failure);  // a write failure is never tolerated
}

// Puts as much of the `original` bytes at `offset` back as the file's new
// `length` holds, without lengthening it, flushes it and retires the entry:
// the file is then what its other writer left, with the loaded bytes in
// place of the written ones. A failure ends the run with the entry kept.
void PutBackWithinLength(RunContext& run, Journal& journal, int channel, int64_t offset,
                         std::string_view original, int64_t length) {
  const int64_t room = length > offset ? length - offset : 0;
  std::string_view kept =
      original.substr(0, static_cast<size_t>(std::min<int64_t>(room, original.size())));
  Failure failure = WriteRegion(run.io, channel, offset, Bytes(kept), kept.size());
  if (!failure) failure = SettleRegionWrite(run, journal, channel);
  if (failure) FailWithEntryPending(run, channel, failure);
}

// The bytes of the file `header` and `records` make.
std::string FileOf(const FileRecord& header, const std::vector<FileRecord>& records) {
  std::string bytes(reinterpret_cast<const char*>(header.data()), header.size());
  bytes += RegionOf(records);
  return bytes;
}

// Reads the whole file of the loaded `database` as it stands into
// `*bytes`: no failure, kDatabaseChanged when it is shorter than loaded,
// or the failure.
Failure ReadLoadedFile(RunContext& run, const FileDatabase& database, std::string* bytes) {
  Channel* channel = FindChannel(run.io, database.database_channel);
  if (channel == nullptr) return kBadFileNameOrNumber;
  bytes->assign(static_cast<size_t>(database.length), '\0');
  size_t got = 0;
  if (int error = ReadAllAt(*run.host, channel->fd, bytes->data(), bytes->size(), 0, &got)) {
    return TransferFailure(*channel, error, "pread");
  }
  return got == bytes->size() ? Failure{} : Failure{kDatabaseChanged};
}

// Where `a` and `b` first differ (the shorter one's length when one begins
// the other).
size_t FirstDifference(std::string_view a, std::string_view b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return at;
}

// Writes `tail` at `offset` of the channel's file and cuts the file just
// after it: no failure, or the failure.
Failure WriteTail(RunContext& run, int channel, int64_t offset, std::string_view tail) {
  if (Failure failure = WriteRegion(run.io, channel, offset, Bytes(tail), tail.size())) {
    return failure;
  }
  return CutRegionFile(run.io, channel, offset + static_cast<int64_t>(tail.size()));
}

}  // namespace

RegionWrite WriteRecordRegion(RunContext& run, const FileDatabase& database, Journal& journal,
                              const std::vector<FileRecord>& records) {
  HeldStopSignals hold;
  const int channel = database.database_channel;
  if (int refusal = RegionWriteRefusal(run.io, channel); refusal != 0) {
    RaiseWriteFailure(run.io, channel, refusal);  // nothing journaled, nothing written
    return RegionWrite::Written;
  }
  if (Failure look = LookAgainAtDatabase(run, database)) {
    if (look.condition == kDatabaseChanged) return RegionWrite::ChangedBeforeWrite;
    RaiseWriteFailure(run.io, channel, std::move(look));  // nothing journaled, nothing written
    return RegionWrite::Written;
  }
  std::string_view updated = RegionOf(records);
  std::string_view original = RegionOf(database.file_table);
  if (Failure failure =
          JournalRegionWrite(run, journal, channel, kRegionOffset, original, updated)) {
    if (failure.condition == kGuardEnded) return RegionWrite::GuardEnded;
    AsRunFailure([&] { RaiseWriteFailure(run.io, channel, failure); });  // the file is untouched
  }
  Failure failure = WriteRegion(run.io, channel, kRegionOffset, Bytes(updated), updated.size());
  if (!failure) {
    Failure settled = FlushRegionTarget(run, journal, channel);
    if (!settled) {
      // A writer that ignores the lock, or the cut of a save that let it go,
      // may have changed the length meanwhile: the loaded order goes back.
      const int64_t length = CurrentDatabaseLength(run, database);
      if (length >= 0 && length != database.length) {
        PutBackWithinLength(run, journal, channel, kRegionOffset, original, length);
        return RegionWrite::ChangedDuringWrite;
      }
      settled = RetireRegionEntry(run, journal);
    }
    if (settled) FailWithEntryPending(run, channel, settled);
    return RegionWrite::Written;
  }
  for (int attempt = 0; attempt < kRestoreAttempts; ++attempt) {
    if (WriteRegion(run.io, channel, kRegionOffset, Bytes(original), original.size())) continue;
    // The old order is back: the entry is done with, unless it cannot be cut.
    if (SettleRegionWrite(run, journal, channel)) break;
    RaiseWriteFailure(run.io, channel, std::move(failure));
    return RegionWrite::Written;
  }
  // The file may hold part of either order: only the journal's entry mends it.
  FailWithEntryPending(run, channel, failure);
}

RegionWrite WriteDatabaseFile(RunContext& run, const FileDatabase& database, Journal& journal,
                              const FileRecord& header, const std::vector<FileRecord>& records) {
  HeldStopSignals hold;
  const int channel = database.database_channel;
  if (int refusal = RegionWriteRefusal(run.io, channel); refusal != 0) {
    RaiseWriteFailure(run.io, channel, refusal);  // nothing journaled, nothing written
    return RegionWrite::Written;
  }
  std::string loaded;
  Failure look = LookAgainAtDatabase(run, database);
  if (!look) look = ReadLoadedFile(run, database, &loaded);
  if (look) {
    if (look.condition == kDatabaseChanged) return RegionWrite::ChangedBeforeWrite;
    RaiseWriteFailure(run.io, channel, std::move(look));  // nothing journaled, nothing written
    return RegionWrite::Written;
  }
  const std::string updated = FileOf(header, records);
  if (updated.size() == loaded.size() &&
      updated.compare(0, kFileRecordSize, loaded, 0, kFileRecordSize) == 0) {
    return WriteRecordRegion(run, database, journal, records);
  }
  const size_t offset = FirstDifference(loaded, updated);
  const std::string_view original = std::string_view(loaded).substr(offset);
  const std::string_view written = std::string_view(updated).substr(offset);
  const int64_t at = static_cast<int64_t>(offset);
  const std::string& name = FindChannel(run.io, channel)->path_text;
  if (Failure failure = JournalTailWrite(run, journal, FindChannel(run.io, channel)->fd, name, at,
                                         original, written)) {
    if (failure.condition == kDatabaseChanged) return RegionWrite::ChangedBeforeWrite;
    if (failure.condition == kGuardEnded) return RegionWrite::GuardEnded;
    AsRunFailure([&] { RaiseWriteFailure(run.io, channel, failure); });  // the file is untouched
  }
  Failure failure = WriteTail(run, channel, at, written);
  if (!failure) {
    Failure settled = FlushRegionTarget(run, journal, channel);
    if (!settled) {
      // A writer that ignores the lock may have changed the length meanwhile:
      // the loaded file goes back, as far as that length holds it.
      const int64_t length = CurrentDatabaseLength(run, database);
      if (length >= 0 && length != static_cast<int64_t>(updated.size())) {
        PutBackWithinLength(run, journal, channel, at, original, length);
        return RegionWrite::ChangedDuringWrite;
      }
      settled = RetireRegionEntry(run, journal);
    }
    if (settled) FailWithEntryPending(run, channel, settled);
    return RegionWrite::Written;
  }
  for (int attempt = 0; attempt < kRestoreAttempts; ++attempt) {
    if (WriteTail(run, channel, at, original)) continue;
    // The loaded file is back: the entry is done with, unless it cannot be cut.
    if (SettleRegionWrite(run, journal, channel)) break;
    RaiseWriteFailure(run.io, channel, std::move(failure));
    return RegionWrite::Written;
  }
  // The file may hold part of either: only the journal's entry mends it.
  FailWithEntryPending(run, channel, failure);
}

}  // namespace kordelan
