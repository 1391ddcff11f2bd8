// Living beside the board: the lock on an area's .DIR is asked for without
// waiting and again until the area's deadline, a save still to be cut is
// waited for, and the last look before a write compares the file with what
// was read.
#include "boarddata/live_database.h"

#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "boarddata/board_records.h"
#include "hostfs/conditions.h"
#include "hostfs/host_transfer.h"
#include "hostfs/stop_signals.h"
#include "runtime/text.h"

namespace kordelan {

namespace {

// How long a wait sleeps before it asks again: short beside a save, which
// takes the board milliseconds.
constexpr std::chrono::milliseconds kRetryPause{5};

constexpr char kInUse[] = "ERROR - {} is in use by the board; not processed.\r\n";
constexpr char kKeepsChanging[] = "ERROR - {} keeps changing; not processed.\r\n";
constexpr char kChangedWhileWritten[] =
    "ERROR - {} changed its length while it was written; put back as it was, left for the next "
    "run.\r\n";

// Sleeps a little before the next try; false once `deadline` has passed.
// A stop signal that has come ends the run here, where no file is written.
bool PauseBeforeRetry(LockDeadline deadline) {
  if (std::chrono::steady_clock::now() >= deadline) return false;
  std::this_thread::sleep_for(kRetryPause);
  EndRunIfStopped();
  return true;
}

// The length of the file on `fd`, or -1 when it cannot be had.
int64_t LengthOf(Host& host, int fd) {
  struct stat info;
  if (RetryInterrupted([&] { return host.FStat(fd, &info); }) < 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

// The length the header of the file on `fd` says the file has, when the
// header is the board's (it holds the marker); nullopt otherwise.
std::optional<int64_t> HeaderLength(Host& host, int fd) {
  FileRecord header{};
  size_t got = 0;
  if (ReadAllAt(host, fd, header.data(), header.size(), 0, &got) != 0 || got != header.size()) {
    return std::nullopt;
  }
  constexpr size_t kMarkerWidth = sizeof kDatabaseMarker;  // with its NUL
  if (std::memcmp(&header[kFileNameOffset], kDatabaseMarker, kMarkerWidth) != 0) {
    return std::nullopt;
  }
  const uint32_t count = static_cast<uint32_t>(ReadInt32(&header[kDatabaseCountOffset]));
  return (static_cast<int64_t>(count) + kDatabaseHeaderRecords) *
         static_cast<int64_t>(kFileRecordSize);
}

// True iff the length of the file on `fd` is one the board has finished
// with: its header is none of the board's, or it agrees with the header.
bool IsSettledLength(Host& host, int fd, int64_t length) {
  std::optional<int64_t> said = HeaderLength(host, fd);
  return !said || *said == length;
}

int ChannelFd(RunContext& run, int number) {
  Channel* channel = FindChannel(run.io, number);
  return channel == nullptr ? -1 : channel->fd;
}

}  // namespace

LockDeadline LockDeadlineIn(int seconds) {
  return std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
}

DatabaseLock LockDatabaseDescriptor(RunContext& run, int fd, LockDeadline deadline) {
  for (;;) {
    int result = RetryInterrupted([&] { return run.host->Flock(fd, LOCK_EX | LOCK_NB); });
    if (result == 0) return DatabaseLock::Held;
    if (result != -EWOULDBLOCK) return DatabaseLock::Held;  // no locks here: none to honour
    if (!PauseBeforeRetry(deadline)) return DatabaseLock::InUse;
  }
}

void UnlockDatabaseDescriptor(RunContext& run, int fd) {
  RetryInterrupted([&] { return run.host->Flock(fd, LOCK_UN); });  // closing frees it anyway
}

DatabaseLock LockDatabaseFile(RunContext& run, int number, LockDeadline deadline) {
  Channel* channel = FindChannel(run.io, number);
  if (channel == nullptr || channel->kind != ChannelKind::DiskFile) return DatabaseLock::Held;
  DatabaseLock lock = LockDatabaseDescriptor(run, channel->fd, deadline);
  channel->locked = lock == DatabaseLock::Held;
  return lock;
}

int64_t SettledDatabaseLength(RunContext& run, int number, LockDeadline deadline) {
  const int fd = ChannelFd(run, number);
  const LockDeadline settle_deadline =
      std::min(deadline, std::chrono::steady_clock::now() + kMostSettleWait);
  for (;;) {
    int64_t length = LengthOf(*run.host, fd);
    if (length < 0 || IsSettledLength(*run.host, fd, length)) return length;
    if (!PauseBeforeRetry(settle_deadline)) return length;  // never cut: taken as it stands
  }
}

Failure LookAgainAtDatabase(RunContext& run, const FileDatabase& database) {
  const int fd = ChannelFd(run, database.database_channel);
  if (fd < 0) return kBadFileNameOrNumber;
  auto host_failure = [&](int error, const char* call) {
    return WithPath(HostFailure(error, HostStep::Transfer, call), database.path);
  };
  struct stat info;
  if (int result = RetryInterrupted([&] { return run.host->FStat(fd, &info); }); result < 0) {
    return host_failure(-result, "fstat");
  }
  const int64_t length = static_cast<int64_t>(info.st_size);
  if (length != database.length) return kDatabaseChanged;
  const size_t region = database.file_table.size() * kFileRecordSize;
  std::string now(region, '\0');
  size_t got = 0;
  if (int error = ReadAllAt(*run.host, fd, now.data(), region, kFileRecordSize, &got)) {
    return host_failure(error, "pread");
  }
  if (got != region) return kDatabaseChanged;
  if (std::memcmp(now.data(), database.file_table.data(), region) != 0) return kDatabaseChanged;
  return {};
}

Failure ReadDatabaseHeader(RunContext& run, const FileDatabase& database, FileRecord* header) {
  Channel* channel = FindChannel(run.io, database.database_channel);
  if (channel == nullptr) return kBadFileNameOrNumber;
  size_t got = 0;
  int error = ReadAllAt(*run.host, channel->fd, header->data(), header->size(), 0, &got);
  if (error == 0 && got != header->size()) error = EIO;
  if (error != 0) return TransferFailure(*channel, error, "pread");
  return {};
}

int64_t CurrentDatabaseLength(RunContext& run, const FileDatabase& database) {
  const int fd = ChannelFd(run, database.database_channel);
  return fd < 0 ? -1 : LengthOf(*run.host, fd);
}

std::string InUseLine(const std::string& database_name) { return FillIn(kInUse, {database_name}); }

std::string KeepsChangingLine(const std::string& database_name) {
  return FillIn(kKeepsChanging, {database_name});
}

std::string ChangedWhileWrittenLine(const std::string& database_name) {
  return FillIn(kChangedWhileWritten, {database_name});
}

}  // namespace kordelan
