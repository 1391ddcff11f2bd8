// The journal's protocol on the host: an entry is written after the entries
// kept from earlier runs and flushed (with the data directory, when the file
// is new) before its region is written in place; the .DIR is flushed and the
// entry retired in place afterwards. The file keeps its length and its
// blocks from one area to the next, so that an entry's flush has no change
// of length to carry; it is cut back when the run ends. Recovery replays an
// entry only into the same host file, of the same length and header, whose
// region holds nothing but the entry's old or new blocks.
#include "boarddata/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "boarddata/journal_entry.h"
#include "boarddata/journal_format.h"
#include "boarddata/journal_target.h"
#include "boarddata/live_database.h"
#include "hostfs/conditions.h"
#include "hostfs/host_transfer.h"
#include "runtime/coding.h"
#include "runtime/text.h"

namespace kordelan {

namespace {

// Journals beyond this are none the program wrote: a kept entry or two and
// one of a whole area is far less.
constexpr int64_t kJournalLimit = 64 << 20;
constexpr char kRecovered[] = "Recovered {} from the journal of an interrupted run.\r\n";
constexpr char kWouldRecover[] = "Would recover {} from KORDELAN.JNL; the journal is left.\r\n";
constexpr char kKept[] = "ERROR - {} does not match KORDELAN.JNL; the entry is kept.\r\n";
constexpr char kInUseKept[] =
    "ERROR - {} is in use by the board; its entry in KORDELAN.JNL is kept.\r\n";
constexpr char kNotOurJournal[] =
    "ERROR - KORDELAN.JNL is not this program's journal!  Exiting...\r\n";

// The failure of host error `host_error` met by `call` on the journal.
Failure JournalFailure(const Journal& journal, int host_error, const char* call) {
  return WithPath(HostFailure(host_error, HostStep::Transfer, call), journal.path);
}

// The file part of an expanded name: "GENERAL.DIR" of "C:\DATA\GENERAL.DIR".
std::string FilePart(const std::string& expanded) {
  size_t separator = expanded.find_last_of('\\');
  return separator == std::string::npos ? expanded : expanded.substr(separator + 1);
}

// Reads `count` bytes at `offset` of `fd` into `bytes`: 0, the host error,
// or EIO for a file that ends before them.
int ReadExactly(Host& host, int fd, int64_t offset, size_t count, std::string* bytes) {
  bytes->assign(count, '\0');
  size_t got = 0;
  if (int error = ReadAllAt(host, fd, bytes->data(), count, offset, &got)) return error;
  return got == count ? 0 : EIO;
}

enum class Replay { Done, Kept, InUse };

// Lets the board's lock on the target go and closes it.
void CloseTarget(RunContext& run, int fd) {
  UnlockDatabaseDescriptor(run, fd);
  run.host->Close(fd);
}

// Puts the new bytes of `entry` into its target, under the board's lock
// (waited for until `deadline`), when the target is the same file as before
// and its region holds only old or new blocks. With `dry_run`, only judges
// whether it would.
Replay ReplayEntry(RunContext& run, const Journal& journal, const std::string& data_directory,
                   const JournalEntry& entry, uint64_t entry_offset, bool dry_run,
                   LockDeadline deadline) {
  ExpandedPath path;
  if (run.names.ExpandPath(data_directory + FilePart(entry.target_name), &path)) {
    return Replay::Kept;
  }
  OpenedFile target;
  if (run.names.OpenFile(path, OpenPurpose::ReadWriteExisting, &target)) return Replay::Kept;
  if (LockDatabaseDescriptor(run, target.fd, deadline) == DatabaseLock::InUse) {
    run.host->Close(target.fd);
    return Replay::InUse;
  }
  // The length the open saw may be a save's that the board has finished
  // since: the target is taken again under the lock.
  TargetNow now;
  const bool finishable = target.writable &&
                          ReadTargetNow(*run.host, target.fd, entry, &now) == 0 &&
                          MayFinishOn(entry, now);
  if (!finishable || dry_run) {
    CloseTarget(run, target.fd);
    return finishable ? Replay::Done : Replay::Kept;
  }
  const bool guarded = journal.guard != nullptr && journal.fd >= 0;
  if (guarded && !journal.guard->Hold(target.fd, journal.fd, entry_offset)) {
    CloseTarget(run, target.fd);
    PrintMessage(run, GuardEndedLine());
    QuitRun(run);
  }
  const char* call = "";
  if (int error = FinishTarget(*run.host, target.fd, entry, now, &call); error != 0) {
    // The entry stays for the next run; a guard that holds the file keeps
    // its lock until it has finished the entry.
    if (guarded) {
      run.host->Close(target.fd);
    } else {
      CloseTarget(run, target.fd);
    }
    RaiseUnrecoverable(WithPath(HostFailure(error, HostStep::Transfer, call), path.text));
  }
  if (guarded) journal.guard->Release();
  CloseTarget(run, target.fd);
  return Replay::Done;
}

// Opens KORDELAN.JNL in the data directory with `flags`, never through a
// link: the descriptor, or the negated host error (-ELOOP for a link).
int OpenJournalFile(RunContext& run, const Journal& journal, int flags) {
  constexpr int kAlways = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  constexpr mode_t kNewFileMode = 0666;  // less the umask, as every file the board makes
  return RetryInterrupted([&] {
    return run.host->OpenAt(journal.directory_fd, kJournalFile, flags | kAlways, kNewFileMode);
  });
}

// True iff the journal's bytes `bytes` begin as a journal of this program's
// does: with the file header of version 2 or 3 (`*version`), or as one of
// the first version (an entry's magic, or the mark of an entry retired).
bool BeginsAsJournal(std::string_view bytes, bool* first_version, uint64_t* version) {
  *first_version = false;
  *version = 0;
  if (bytes.empty()) return true;
  if (bytes.size() >= kJournalFileHeaderSize &&
      bytes.substr(kJournalFileMagicOffset, kJournalFileMagicWidth) == kJournalFileMagic) {
    *version =
        ReadUint64(reinterpret_cast<const unsigned char*>(bytes.data()) + kJournalVersionOffset);
    return *version == kJournalSameLengthVersion || *version == kJournalVersion;
  }
  static constexpr char kEndMark[kJournalEndMarkWidth] = {};
  std::string_view start = bytes.substr(0, kJournalMagicWidth);
  *first_version = start == std::string_view(kJournalMagic, kJournalMagicWidth) ||
                   start == std::string_view(kEndMark, kJournalEndMarkWidth);
  return *first_version;
}

// True iff the file open on `fd` may be the journal: a regular file of one
// link, owned by the user running the program or by the data directory's
// owner, no larger than any journal the program writes.
bool IsJournalFile(RunContext& run, const Journal& journal, int fd, struct stat* info) {
  if (RetryInterrupted([&] { return run.host->FStat(fd, info); }) < 0) return false;
  struct stat directory;
  if (RetryInterrupted([&] { return run.host->FStat(journal.directory_fd, &directory); }) < 0) {
    return false;
  }
  return S_ISREG(info->st_mode) && info->st_nlink == 1 &&
         (info->st_uid == ::geteuid() || info->st_uid == directory.st_uid) &&
         info->st_size <= kJournalLimit;
}

// Stops the run before any board file is written: KORDELAN.JNL is a file
// this program did not make, which it never truncates, writes or removes.
[[noreturn]] void RefuseJournal(RunContext& run, Journal& journal) {
  journal.refused = true;
  journal.unavailable = true;
  PrintMessage(run, kNotOurJournal);
  QuitRun(run);
}

// The file header of a journal of `version`.
std::string FileHeaderBytes(uint64_t version) {
  std::string header(kJournalFileHeaderSize, '\0');
  std::memcpy(header.data() + kJournalFileMagicOffset, kJournalFileMagic, kJournalFileMagicWidth);
  WriteUint64(reinterpret_cast<unsigned char*>(header.data()) + kJournalVersionOffset, version);
  return header;
}

// The version a journal of `entries` says it is: the oldest that reads them.
uint64_t VersionFor(const std::vector<const JournalEntry*>& entries) {
  for (const JournalEntry* entry : entries) {
    if (entry->kind == JournalEntryKind::NewLength) return kJournalVersion;
  }
  return kJournalSameLengthVersion;
}

// Writes the file header at the start of the journal, which holds nothing
// else yet. It is flushed with the first entry; a file cut short before
// that is a journal with no entry.
Failure WriteFileHeader(RunContext& run, Journal& journal) {
  const std::string header = FileHeaderBytes(kJournalSameLengthVersion);
  if (int error = WriteAllAt(*run.host, journal.fd, header.data(), header.size(), 0)) {
    return JournalFailure(journal, error, "pwrite");
  }
  journal.version = kJournalSameLengthVersion;
  journal.kept_end = kJournalFileHeaderSize;
  journal.written_end = kJournalFileHeaderSize;
  return {};
}

// Makes the journal's header say version 3, flushed, before it takes an
// entry that changes a length: a build that reads version 2 only then
// refuses the journal rather than take that entry for a torn one.
Failure RaiseJournalVersion(RunContext& run, Journal& journal) {
  if (journal.version == kJournalVersion) return {};
  const std::string header = FileHeaderBytes(kJournalVersion);
  const char* call = "pwrite";
  int error = WriteAllAt(*run.host, journal.fd, header.data(), header.size(), 0);
  if (error == 0) {
    call = "fdatasync";
    error = -RetryInterrupted([&] { return run.host->FDataSync(journal.fd); });
  }
  if (error != 0) return JournalFailure(journal, error, call);
  journal.version = kJournalVersion;
  return {};
}

// Opens the journal for this run's entries, made anew with its file header;
// marks it unavailable when the host refuses to make it. A file that stands
// under its name by now is none of this run's: the run stops.
Failure OpenJournal(RunContext& run, Journal& journal) {
  if (journal.directory_fd < 0) {
    journal.unavailable = true;  // no directory to make it in without a link
    return {};
  }
  int fd = OpenJournalFile(run, journal, O_RDWR | O_CREAT | O_EXCL);
  if (fd == -EEXIST || fd == -ELOOP) RefuseJournal(run, journal);
  if (fd == -EACCES || fd == -EPERM || fd == -EROFS) {
    journal.unavailable = true;  // a board whose data directory cannot take it
    return {};
  }
  if (fd < 0) {
    return WithPath(HostFailure(-fd, HostStep::Create, "open", kPathFileAccessError), journal.path);
  }
  journal.fd = fd;
  journal.created = true;
  return WriteFileHeader(run, journal);
}

// Cuts the journal back to the entries kept from earlier runs and flushes
// that: 0 or the host error.
int CutBackJournal(RunContext& run, Journal& journal) {
  int error = -RetryInterrupted(
      [&] { return run.host->FTruncate(journal.fd, static_cast<off_t>(journal.kept_end)); });
  if (error == 0) journal.written_end = journal.kept_end;
  if (error == 0) error = -RetryInterrupted([&] { return run.host->FDataSync(journal.fd); });
  return error;
}

// Writes the end mark at `offset` of the journal: 0 or the host error.
int WriteEndMark(RunContext& run, Journal& journal, uint64_t offset) {
  static constexpr char kEndMark[kJournalEndMarkWidth] = {};
  return WriteAllAt(*run.host, journal.fd, kEndMark, sizeof kEndMark, static_cast<int64_t>(offset));
}

// Leaves in the journal open on `journal.fd` only the `kept` entries of its
// `entries` bytes (those after the file header, or all of a journal of the
// first version, which is rewritten in this version's form).
void KeepOnly(RunContext& run, Journal& journal, std::string_view file_bytes,
              std::string_view entries, const JournalContent& content,
              const std::vector<size_t>& kept, bool first_version, uint64_t file_version) {
  std::vector<const JournalEntry*> kept_entries;
  for (size_t i : kept) kept_entries.push_back(&content.entries[i]);
  journal.version = VersionFor(kept_entries);
  std::string kept_bytes = FileHeaderBytes(journal.version);
  uint64_t start = 0;
  for (size_t i = 0; i < content.entries.size(); ++i) {
    if (std::find(kept.begin(), kept.end(), i) != kept.end()) {
      kept_bytes.append(entries.substr(start, content.ends[i] - start));
    }
    start = content.ends[i];
  }
  journal.kept_end = kept_bytes.size();
  journal.written_end = journal.kept_end;
  if (kept_bytes.size() == file_bytes.size() && !first_version && file_version == journal.version) {
    return;  // nothing to drop
  }
  if (journal.fd < 0) {
    journal.unavailable = true;  // it cannot be written: left as it is, and not used
    return;
  }
  bool is_prefix = file_bytes.substr(0, kept_bytes.size()) == kept_bytes;
  int error = 0;
  if (!is_prefix) {
    error = WriteAllAt(*run.host, journal.fd, kept_bytes.data(), kept_bytes.size(), 0);
  }
  if (error == 0) error = CutBackJournal(run, journal);
  if (error != 0) RaiseUnrecoverable(JournalFailure(journal, error, "pwrite"));
}

// Reads the whole journal open on `fd`: false when it cannot be read.
bool ReadJournal(RunContext& run, int fd, int64_t length, std::string* bytes) {
  return ReadExactly(*run.host, fd, 0, static_cast<size_t>(length), bytes) == 0;
}

// Writes the entry `bytes` for the file open on `target_fd` after the
// entries kept, flushes it (with the data directory when the journal is
// new) and hands the file to the guard: no failure, kGuardEnded, or the
// failure; the entry is then cut back and the file untouched.
Failure AppendEntry(RunContext& run, Journal& journal, int target_fd, const std::string& bytes) {
  // The guard holds the file before its entry exists: a run killed from
  // here on leaves an entry the guard finishes, or none at all, never one
  // whose write nobody made.
  if (journal.guard != nullptr && !journal.guard->Hold(target_fd, journal.fd, journal.kept_end)) {
    return kGuardEnded;
  }
  const uint64_t entry_end = journal.kept_end + bytes.size();
  const bool older_bytes_beyond = journal.written_end > entry_end;
  journal.written_end = std::max(journal.written_end, entry_end);
  const char* call = "pwrite";
  int error = WriteAllAt(*run.host, journal.fd, bytes.data(), bytes.size(),
                         static_cast<int64_t>(journal.kept_end));
  // What lies beyond is told apart from the entry, flushed with it.
  if (error == 0 && older_bytes_beyond) error = WriteEndMark(run, journal, entry_end);
  if (error == 0) {
    call = "fdatasync";
    error = -RetryInterrupted([&] { return run.host->FDataSync(journal.fd); });
  }
  if (error == 0 && journal.created && journal.directory_fd >= 0) {
    // The new file's entry in the data directory must reach the medium too.
    error = -RetryInterrupted([&] { return run.host->FDataSync(journal.directory_fd); });
    if (error == 0) journal.created = false;
  }
  if (error != 0) {
    CutBackJournal(run, journal);  // at best; an entry that stays is whole or torn
    if (journal.guard != nullptr) journal.guard->Release();
    return JournalFailure(journal, error, call);
  }
  journal.entry_pending = true;
  return {};
}

}  // namespace

void RecoverJournal(RunContext& run, const std::string& data_directory, int directory_fd,
                    Journal* journal, bool dry_run, int lock_wait_seconds) {
  WriteGuard* guard = journal->guard;
  *journal = Journal{};
  journal->guard = guard;
  journal->directory_fd = directory_fd;
  journal->data_directory = data_directory;
  journal->path = data_directory + kJournalFile;
  if (directory_fd < 0) {
    journal->unavailable = true;  // no journal without the directory to find it in
    return;
  }
  bool writable = true;
  int fd = OpenJournalFile(run, *journal, O_RDWR);
  if (fd == -EACCES || fd == -EPERM || fd == -EROFS || fd == -ETXTBSY) {
    writable = false;
    fd = OpenJournalFile(run, *journal, O_RDONLY);
  }
  if (fd == -ENOENT) return;  // none: it is made with the first entry
  if (fd == -ELOOP || fd == -EISDIR || fd == -ENXIO) RefuseJournal(run, *journal);
  if (fd < 0) {
    journal->unavailable = true;  // one that cannot be read: left alone, and not used
    return;
  }
  struct stat info;
  std::string bytes;
  bool first_version = false;
  uint64_t file_version = 0;
  if (!IsJournalFile(run, *journal, fd, &info) || !ReadJournal(run, fd, info.st_size, &bytes) ||
      !BeginsAsJournal(bytes, &first_version, &file_version)) {
    run.host->Close(fd);
    RefuseJournal(run, *journal);
  }
  if (writable && !dry_run) {
    journal->fd = fd;
  } else {
    run.host->Close(fd);
  }
  std::string_view entries(bytes);
  if (!first_version) entries.remove_prefix(std::min(bytes.size(), kJournalFileHeaderSize));
  JournalContent content = DecodeJournal(entries);
  std::vector<size_t> kept;
  for (size_t i = 0; i < content.entries.size(); ++i) {
    const JournalEntry& entry = content.entries[i];
    std::string file = FilePart(entry.target_name);
    const uint64_t entry_offset =
        (first_version ? 0 : kJournalFileHeaderSize) + (i == 0 ? 0 : content.ends[i - 1]);
    Replay replay = ReplayEntry(run, *journal, data_directory, entry, entry_offset, dry_run,
                                LockDeadlineIn(lock_wait_seconds));
    if (replay == Replay::Done) {
      ++journal->finished;
      PrintMessage(run, FillIn(dry_run ? kWouldRecover : kRecovered, {file}));
    } else {
      kept.push_back(i);
      journal->held.push_back(entry.target_name);
      PrintMessage(run, FillIn(replay == Replay::InUse ? kInUseKept : kKept, {file}));
    }
  }
  if (dry_run) {
    journal->unavailable = true;  // left as it is, and not used
    return;
  }
  if (bytes.empty()) {
    // An empty file is a journal with no entry; this run's entries follow
    // the file header it writes first.
    if (journal->fd < 0) {
      journal->unavailable = true;
    } else if (Failure failure = WriteFileHeader(run, *journal)) {
      RaiseUnrecoverable(std::move(failure));
    }
    return;
  }
  KeepOnly(run, *journal, bytes, entries, content, kept, first_version, file_version);
}

bool IsHeldByJournal(const Journal& journal, const std::string& expanded) {
  const std::string file = FilePart(expanded);
  return std::any_of(journal.held.begin(), journal.held.end(),
                     [&](const std::string& held) { return FilePart(held) == file; });
}

Failure JournalRegionWrite(RunContext& run, Journal& journal, int number, int64_t offset,
                           std::string_view old_bytes, std::string_view new_bytes) {
  if (journal.unavailable) return {};
  if (journal.fd < 0) {
    if (Failure failure = OpenJournal(run, journal)) return failure;
    if (journal.unavailable) return {};
  }
  Channel* channel = FindChannel(run.io, number);
  if (channel == nullptr) return kBadFileNameOrNumber;
  struct stat info;
  int error = -RetryInterrupted([&] { return run.host->FStat(channel->fd, &info); });
  if (error != 0) return TransferFailure(*channel, error, "fstat");
  std::string header;
  error = ReadExactly(*run.host, channel->fd, 0, kFileRecordSize, &header);
  if (error != 0) return TransferFailure(*channel, error, "pread");

  JournalEntry entry;
  entry.target_name = channel->path_text;
  entry.target = {info.st_dev, info.st_ino};
  entry.target_length = static_cast<uint64_t>(info.st_size);
  entry.region_offset = static_cast<uint64_t>(offset);
  std::memcpy(entry.header_record.data(), header.data(), kFileRecordSize);
  return AppendEntry(run, journal, channel->fd, EncodeJournalEntry(entry, old_bytes, new_bytes));
}

Failure JournalTailWrite(RunContext& run, Journal& journal, int fd, const std::string& target_name,
                         int64_t offset, std::string_view old_tail, std::string_view new_tail) {
  auto failure_of = [&](int error, const char* call) {
    return WithPath(HostFailure(error, HostStep::Transfer, call), target_name);
  };
  struct stat info;
  if (int result = RetryInterrupted([&] { return run.host->FStat(fd, &info); }); result < 0) {
    return failure_of(-result, "fstat");
  }
  if (offset < 0 ||
      static_cast<uint64_t>(info.st_size) != static_cast<uint64_t>(offset) + old_tail.size()) {
    return kDatabaseChanged;  // not the file whose tail the caller read
  }
  if (journal.unavailable) return {};
  if (journal.fd < 0) {
    if (Failure failure = OpenJournal(run, journal)) return failure;
    if (journal.unavailable) return {};
  }
  if (Failure failure = RaiseJournalVersion(run, journal)) return failure;
  JournalEntry entry;
  entry.kind = JournalEntryKind::NewLength;
  entry.target_name = target_name;
  entry.target = {info.st_dev, info.st_ino};
  entry.target_length = static_cast<uint64_t>(info.st_size);
  entry.region_offset = static_cast<uint64_t>(offset);
  entry.new_length = entry.region_offset + new_tail.size();
  const size_t lead =
      static_cast<size_t>(std::min<uint64_t>(entry.region_offset, kJournalLeadLimit));
  if (int error = ReadExactly(*run.host, fd, 0, lead, &entry.lead)) {
    return failure_of(error, "pread");
  }
  return AppendEntry(run, journal, fd, EncodeJournalEntry(entry, old_tail, new_tail));
}

Failure FlushJournaledFile(RunContext& run, const std::string& target_name, int fd) {
  if (int error = -RetryInterrupted([&] { return run.host->FDataSync(fd); }); error != 0) {
    return WithPath(HostFailure(error, HostStep::Transfer, "fdatasync"), target_name);
  }
  return {};
}

Failure FlushRegionTarget(RunContext& run, Journal& journal, int number) {
  if (journal.unavailable || journal.fd < 0) return {};
  Channel* channel = FindChannel(run.io, number);
  if (channel == nullptr) return kBadFileNameOrNumber;
  int error = -RetryInterrupted([&] { return run.host->FDataSync(channel->fd); });
  if (error != 0) return TransferFailure(*channel, error, "fdatasync");
  return {};
}

Failure RetireRegionEntry(RunContext& run, Journal& journal) {
  if (journal.unavailable || journal.fd < 0) return {};
  // The entry is retired without a flush of its own: the next entry's flush
  // carries it. Should a power loss bring the entry back, the .DIR holds its
  // new records already, which the next run finds and leaves as they are.
  int error = WriteEndMark(run, journal, journal.kept_end);
  if (error != 0) return JournalFailure(journal, error, "pwrite");
  journal.entry_pending = false;
  if (journal.guard != nullptr) journal.guard->Release();
  return {};
}

Failure SettleRegionWrite(RunContext& run, Journal& journal, int number) {
  if (Failure failure = FlushRegionTarget(run, journal, number)) return failure;
  return RetireRegionEntry(run, journal);
}

void CloseJournal(RunContext& run, Journal& journal) {
  if (journal.fd < 0) return;
  // A journal of no entry is none; the run holds the lock, so no other run
  // uses it.
  const bool removed = journal.kept_end <= kJournalFileHeaderSize && !journal.entry_pending;
  if (!removed && !journal.entry_pending && journal.written_end > journal.kept_end) {
    // The entries retired are no part of what it holds.
    RetryInterrupted(
        [&] { return run.host->FTruncate(journal.fd, static_cast<off_t>(journal.kept_end)); });
  }
  struct stat open_file;
  struct stat named;
  // Only the file this run has open goes, never what stands in its place.
  const bool same =
      removed && RetryInterrupted([&] { return run.host->FStat(journal.fd, &open_file); }) == 0 &&
      RetryInterrupted([&] {
        return run.host->FStatAt(journal.directory_fd, kJournalFile, &named, AT_SYMLINK_NOFOLLOW);
      }) == 0 &&
      named.st_dev == open_file.st_dev && named.st_ino == open_file.st_ino;
  run.host->Close(journal.fd);
  journal.fd = -1;
  if (same) {
    RetryInterrupted([&] { return run.host->UnlinkAt(journal.directory_fd, kJournalFile); });
  }
}

}  // namespace kordelan
