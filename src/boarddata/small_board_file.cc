// Small board files without a header record, read and written whole under
// the board's lock. Only the bytes from the first that changes on are
// journaled and written; the file is cut to its new length and flushed
// before the entry goes, and whatever fails puts the old bytes back first.
#include "boarddata/small_board_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "hostfs/conditions.h"
#include "hostfs/host_transfer.h"
#include "hostfs/stop_signals.h"

namespace kordelan {

namespace {

constexpr int kRestoreAttempts = 3;
constexpr mode_t kNewFileMode = 0666;  // less the umask, as every file the board makes

Failure FileFailure(const SmallBoardFile& file, int host_error, HostStep step, const char* call) {
  return WithPath(HostFailure(host_error, step, call), file.path);
}

// True iff `name` names a file right in the data directory.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string::npos;
}

// Reads the whole file open on `file.fd` into `*bytes`: no failure, or the
// failure; `*too_large` when it is longer than any file read whole.
Failure ReadWhole(RunContext& run, const SmallBoardFile& file, std::string* bytes,
                  bool* too_large) {
  struct stat info;
  if (int result = RetryInterrupted([&] { return run.host->FStat(file.fd, &info); }); result < 0) {
    return FileFailure(file, -result, HostStep::Transfer, "fstat");
  }
  *too_large = info.st_size > kMostSmallBoardFileBytes;
  if (*too_large) return {};
  bytes->assign(static_cast<size_t>(info.st_size), '\0');
  size_t got = 0;
  if (int error = ReadAllAt(*run.host, file.fd, bytes->data(), bytes->size(), 0, &got)) {
    return FileFailure(file, error, HostStep::Transfer, "pread");
  }
  bytes->resize(got);
  return {};
}

// Ends the run with `failure`, the file closed and its lock let go.
[[noreturn]] void FailClosed(RunContext& run, SmallBoardFile& file, Failure failure) {
  CloseSmallBoardFile(run, file);
  RaiseUnrecoverable(std::move(failure));
}

// Ends the run with `failure` while the journal's entry stays: the lock is
// left to the guard, which holds it until it has finished the entry, so
// the run's descriptor closes without letting it go.
[[noreturn]] void FailWithEntryPending(RunContext& run, SmallBoardFile& file, Failure failure) {
  run.host->Close(file.fd);
  file.fd = -1;
  RaiseUnrecoverable(std::move(failure));
}

// Makes the missing `file` in the data directory, locked, with the
// directory flushed: Written once it is an empty file open on `file.fd`,
// or ChangedBeforeWrite when a file of its name stands there by now (or
// someone holds the new one already).
SmallFileWrite MakeSmallBoardFile(RunContext& run, const Journal& journal, SmallBoardFile& file) {
  if (journal.directory_fd < 0) {
    RaiseUnrecoverable(WithPath(kPathFileAccessError, file.path));  // nowhere to make it safely
  }
  constexpr int kFlags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // The directory as it was before, so that the run's listing of it can take
  // the new name in rather than be read again.
  struct stat before;
  const bool known =
      RetryInterrupted([&] { return run.host->FStat(journal.directory_fd, &before); }) == 0;
  int fd = RetryInterrupted([&] {
    return run.host->OpenAt(journal.directory_fd, file.name.c_str(), kFlags, kNewFileMode);
  });
  if (fd == -EEXIST) return SmallFileWrite::ChangedBeforeWrite;
  if (fd < 0) RaiseUnrecoverable(FileFailure(file, -fd, HostStep::Create, "open"));
  if (known) run.names.NoteMadeEntry(journal.directory_fd, file.name, before);
  if (LockDatabaseDescriptor(run, fd, LockDeadlineIn(0)) == DatabaseLock::InUse) {
    run.host->Close(fd);
    return SmallFileWrite::ChangedBeforeWrite;
  }
  file.fd = fd;
  file.state = SmallFileState::Read;
  file.bytes.clear();
  // Its entry in the directory reaches the medium before any journal entry
  // names it.
  if (int error = -RetryInterrupted([&] { return run.host->FDataSync(journal.directory_fd); })) {
    FailClosed(
        run, file,
        WithPath(HostFailure(error, HostStep::Transfer, "fdatasync"), journal.data_directory));
  }
  return SmallFileWrite::Written;
}

// Where `a` and `b` first differ (the shorter one's length when one begins
// the other).
size_t FirstDifference(std::string_view a, std::string_view b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return at;
}

// Writes `tail` at `offset` of the file, cuts the file just after it and
// flushes it: no failure, or the failure.
Failure PutTail(RunContext& run, const SmallBoardFile& file, uint64_t offset,
                std::string_view tail) {
  if (int error =
          WriteAllAt(*run.host, file.fd, tail.data(), tail.size(), static_cast<int64_t>(offset))) {
    return FileFailure(file, error, HostStep::Transfer, "pwrite");
  }
  const off_t end = static_cast<off_t>(offset + tail.size());
  if (int error = -RetryInterrupted([&] { return run.host->FTruncate(file.fd, end); })) {
    return FileFailure(file, error, HostStep::Transfer, "ftruncate");
  }
  return FlushJournaledFile(run, file.path, file.fd);
}

// The length of the file now, or -1 when it cannot be had.
int64_t LengthNow(RunContext& run, const SmallBoardFile& file) {
  struct stat info;
  if (RetryInterrupted([&] { return run.host->FStat(file.fd, &info); }) < 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

}  // namespace

Failure ReadSmallBoardFile(RunContext& run, const Journal& journal, const std::string& name,
                           LockDeadline deadline, SmallBoardFile* file) {
  CloseSmallBoardFile(run, *file);
  *file = SmallBoardFile{};
  file->name = name;
  if (!IsPlainName(name)) return kBadFileName;
  ExpandedPath path;
  if (Failure failure = run.names.ExpandPath(journal.data_directory + name, &path)) return failure;
  file->path = path.text;
  if (IsHeldByJournal(journal, path.text)) {
    file->state = SmallFileState::HeldByJournal;
    return {};
  }
  OpenedFile opened;
  if (Failure failure = run.names.OpenFile(path, OpenPurpose::ReadWriteExisting, &opened)) {
    if (failure.condition != kFileNotFound) return failure;
    file->state = SmallFileState::Missing;
    return {};
  }
  if (!opened.writable) {
    run.host->Close(opened.fd);
    return WithPath(opened.write_refusal, path.text);
  }
  if (LockDatabaseDescriptor(run, opened.fd, deadline) == DatabaseLock::InUse) {
    run.host->Close(opened.fd);
    file->state = SmallFileState::InUse;
    return {};
  }
  file->fd = opened.fd;
  bool too_large = false;
  if (Failure failure = ReadWhole(run, *file, &file->bytes, &too_large)) {
    CloseSmallBoardFile(run, *file);
    return failure;
  }
  if (too_large) {
    CloseSmallBoardFile(run, *file);
    file->state = SmallFileState::TooLarge;
    return {};
  }
  file->state = SmallFileState::Read;
  return {};
}

SmallFileWrite WriteSmallBoardFile(RunContext& run, Journal& journal, SmallBoardFile& file,
                                   std::string_view new_bytes) {
  HeldStopSignals hold;
  if (file.state == SmallFileState::Missing) {
    if (SmallFileWrite made = MakeSmallBoardFile(run, journal, file);
        made != SmallFileWrite::Written) {
      return made;
    }
  }
  if (file.state != SmallFileState::Read || file.fd < 0) {
    RaiseUnrecoverable(WithPath(kBadFileNameOrNumber, file.path));  // no file to write
  }
  std::string now;
  bool too_large = false;
  if (Failure look = ReadWhole(run, file, &now, &too_large)) FailClosed(run, file, look);
  if (too_large || now != file.bytes) return SmallFileWrite::ChangedBeforeWrite;
  if (new_bytes == file.bytes) return SmallFileWrite::Written;

  const size_t offset = FirstDifference(file.bytes, new_bytes);
  const std::string_view old_tail = std::string_view(file.bytes).substr(offset);
  const std::string_view new_tail = new_bytes.substr(offset);
  if (Failure failure = JournalTailWrite(run, journal, file.fd, file.path,
                                         static_cast<int64_t>(offset), old_tail, new_tail)) {
    if (failure.condition == kDatabaseChanged) return SmallFileWrite::ChangedBeforeWrite;
    if (failure.condition == kGuardEnded) return SmallFileWrite::GuardEnded;
    FailClosed(run, file, failure);  // the file is untouched
  }
  Failure failure = PutTail(run, file, offset, new_tail);
  if (!failure) {
    const int64_t length = LengthNow(run, file);
    if (length >= 0 && length != static_cast<int64_t>(new_bytes.size())) {
      // Another writer cut or grew it meanwhile: the old bytes go back, as
      // far as its length holds them.
      const uint64_t room = length > static_cast<int64_t>(offset) ? length - offset : 0;
      const std::string_view kept = old_tail.substr(0, std::min<uint64_t>(room, old_tail.size()));
      Failure put_back;
      if (int error = WriteAllAt(*run.host, file.fd, kept.data(), kept.size(),
                                 static_cast<int64_t>(offset))) {
        put_back = FileFailure(file, error, HostStep::Transfer, "pwrite");
      }
      if (!put_back) put_back = FlushJournaledFile(run, file.path, file.fd);
      if (!put_back) put_back = RetireRegionEntry(run, journal);
      if (put_back) FailWithEntryPending(run, file, put_back);
      return SmallFileWrite::ChangedDuringWrite;
    }
    if (Failure retired = RetireRegionEntry(run, journal)) {
      FailWithEntryPending(run, file, retired);
    }
    file.bytes.assign(new_bytes);
    return SmallFileWrite::Written;
  }
  for (int attempt = 0; attempt < kRestoreAttempts; ++attempt) {
    if (PutTail(run, file, offset, old_tail)) continue;
    // The old bytes are back: the entry is done with, unless it cannot be cut.
    if (RetireRegionEntry(run, journal)) break;
    FailClosed(run, file, failure);
  }
  // The file may hold part of either: only the journal's entry mends it.
  FailWithEntryPending(run, file, failure);
}

void CloseSmallBoardFile(RunContext& run, SmallBoardFile& file) {
  if (file.fd < 0) return;
  UnlockDatabaseDescriptor(run, file.fd);
  run.host->Close(file.fd);
  file.fd = -1;
}

}  // namespace kordelan
