// The journal's protocol on the host: an entry is written after the entries
// kept from earlier runs and flushed (with the data directory, when the file
// is new) before its region is written in place; the .DIR is flushed and the
// entry retired in place afterwards. The file keeps its length and its
// blocks from one area to the next, so that an entry's flush has no change
// of length to carry; it is cut back when the run ends. Recovery replays an
// entry only into the same host file, of the same length and header, whose
// region holds nothing but the entry's old or new blocks.
#include "boarddata/journal.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "boarddata/journal_entry.h"
#include "boarddata/journal_format.h"
#include "boarddata/live_database.h"
#include "common/conditions.h"
#include "common/host_transfer.h"
#include "common/text.h"

namespace kordelan {

namespace {

// Journals beyond this are none the program wrote: a kept entry or two and
// one of a whole area is far less.
constexpr int64_t kJournalLimit = 64 << 20;
constexpr char kRecovered[] = "Recovered ";
constexpr char kRecoveredEnd[] = " from the journal of an interrupted run.";
constexpr char kWouldRecover[] = "Would recover ";
constexpr char kWouldRecoverEnd[] = " from KORDELAN.JNL; the journal is left.";
constexpr char kKept[] = "ERROR - ";
constexpr char kKeptEnd[] = " does not match KORDELAN.JNL; the entry is kept.";
constexpr char kInUseKeptEnd[] = " is in use by the board; its entry in KORDELAN.JNL is kept.";

int TransferCondition(int host_error) {
  return ConditionForHostError(host_error, HostStep::Transfer);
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

std::string_view RecordView(const FileRecord& record) {
  return {reinterpret_cast<const char*>(record.data()), record.size()};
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
Replay ReplayEntry(RunContext& run, const std::string& data_directory, const JournalEntry& entry,
                   bool dry_run, LockDeadline deadline) {
  ExpandedPath path;
  if (run.names.ExpandPath(data_directory + FilePart(entry.target_name), &path) != 0) {
    return Replay::Kept;
  }
  OpenedFile target;
  if (run.names.OpenFile(path, OpenPurpose::ReadWriteExisting, &target) != 0) return Replay::Kept;
  if (LockDatabaseDescriptor(run, target.fd, deadline) == DatabaseLock::InUse) {
    run.host->Close(target.fd);
    return Replay::InUse;
  }
  // The length the open saw may be a save's that the board has finished since.
  struct stat info;
  if (RetryInterrupted([&] { return run.host->FStat(target.fd, &info); }) == 0) {
    target.length = info.st_size;
  }
  Replay result = Replay::Kept;
  const size_t region = entry.new_bytes.size();
  if (target.writable && FileIdentity{target.device, target.inode} == entry.target &&
      static_cast<uint64_t>(target.length) == entry.target_length) {
    std::string header;
    std::string current;
    bool readable = ReadExactly(*run.host, target.fd, 0, kFileRecordSize, &header) == 0 &&
                    ReadExactly(*run.host, target.fd, static_cast<int64_t>(entry.region_offset),
                                region, &current) == 0;
    if (readable && header == RecordView(entry.header_record) &&
        HoldsOnlyOldOrNew(current, entry.old_bytes, entry.new_bytes, entry.region_offset)) {
      int error = 0;
      if (dry_run) {
        CloseTarget(run, target.fd);
        return Replay::Done;
      }
      if (current != entry.new_bytes) {
        error = WriteAllAt(*run.host, target.fd, entry.new_bytes.data(), region,
                           static_cast<int64_t>(entry.region_offset));
      }
      if (error == 0) error = -RetryInterrupted([&] { return run.host->FDataSync(target.fd); });
      if (error != 0) {
        CloseTarget(run, target.fd);
        RaiseUnrecoverable(TransferCondition(error));  // the entry stays for the next run
      }
      result = Replay::Done;
    }
  }
  CloseTarget(run, target.fd);
  return result;
}

// Opens the journal for this run's entries; marks it unavailable when the
// host refuses to make or write it.
int OpenJournal(RunContext& run, Journal& journal) {
  ExpandedPath path;
  OpenedFile opened;
  int condition = run.names.ExpandPath(journal.name, &path);
  if (condition == 0) condition = run.names.OpenFile(path, OpenPurpose::ReadWrite, &opened);
  if (condition == kPathFileAccessError || condition == kPermissionDenied ||
      condition == kBadFileName || (condition == 0 && !opened.writable)) {
    if (condition == 0) run.host->Close(opened.fd);
    journal.unavailable = true;  // a board whose data directory cannot take it
    return 0;
  }
  if (condition != 0) return condition;
  journal.fd = opened.fd;
  journal.created = opened.created;
  return 0;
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

// Leaves in the journal only the `kept` entries of `bytes`, in order.
void KeepOnly(RunContext& run, Journal& journal, std::string_view bytes,
              const JournalContent& content, const std::vector<size_t>& kept) {
  std::string kept_bytes;
  uint64_t start = 0;
  for (size_t i = 0; i < content.entries.size(); ++i) {
    if (std::find(kept.begin(), kept.end(), i) != kept.end()) {
      kept_bytes.append(bytes.substr(start, content.ends[i] - start));
    }
    start = content.ends[i];
  }
  if (kept_bytes.size() == bytes.size()) {
    journal.kept_end = kept_bytes.size();
    journal.written_end = journal.kept_end;
    return;  // nothing to drop
  }
  if (int condition = OpenJournal(run, journal); condition != 0) RaiseUnrecoverable(condition);
  if (journal.fd < 0) return;  // it cannot be written: left as it is, and not used
  journal.kept_end = kept_bytes.size();
  bool is_prefix = bytes.substr(0, kept_bytes.size()) == kept_bytes;
  int error = 0;
  if (!is_prefix)
    error = WriteAllAt(*run.host, journal.fd, kept_bytes.data(), kept_bytes.size(), 0);
  if (error == 0) error = CutBackJournal(run, journal);
  if (error != 0) RaiseUnrecoverable(TransferCondition(error));
}

}  // namespace

void RecoverJournal(RunContext& run, const std::string& data_directory, int directory_fd,
                    Journal* journal, bool dry_run, int lock_wait_seconds) {
  *journal = Journal{};
  journal->name = data_directory + kJournalFile;
  journal->directory_fd = directory_fd;
  std::optional<PeekedFile> peeked = PeekFile(*run.host, run.names, journal->name, kJournalLimit);
  if (!peeked) return;  // none, or none that can be read: nothing to finish
  if (!peeked->bytes) {
    journal->unavailable = true;  // not one of ours: left alone
    return;
  }
  const std::string& bytes = *peeked->bytes;
  JournalContent content = DecodeJournal(bytes);
  std::vector<size_t> kept;
  for (size_t i = 0; i < content.entries.size(); ++i) {
    const JournalEntry& entry = content.entries[i];
    std::string file = FilePart(entry.target_name);
    Replay replay =
        ReplayEntry(run, data_directory, entry, dry_run, LockDeadlineIn(lock_wait_seconds));
    if (replay == Replay::Done) {
      PrintMessage(run, dry_run ? JoinText({kWouldRecover, file, kWouldRecoverEnd, kCrLf})
                                : JoinText({kRecovered, file, kRecoveredEnd, kCrLf}));
    } else {
      kept.push_back(i);
      journal->held.push_back(entry.target_name);
      const char* why = replay == Replay::InUse ? kInUseKeptEnd : kKeptEnd;
      PrintMessage(run, JoinText({kKept, file, why, kCrLf}));
    }
  }
  if (dry_run) {
    journal->unavailable = true;  // left as it is, and not used
    return;
  }
  KeepOnly(run, *journal, bytes, content, kept);
}

bool IsHeldByJournal(const Journal& journal, const std::string& expanded) {
  return std::find(journal.held.begin(), journal.held.end(), expanded) != journal.held.end();
}

int JournalRegionWrite(RunContext& run, Journal& journal, int number, int64_t offset,
                       std::string_view old_bytes, std::string_view new_bytes) {
  if (journal.unavailable) return 0;
  if (journal.fd < 0) {
    if (int condition = OpenJournal(run, journal); condition != 0) return condition;
    if (journal.unavailable) return 0;
  }
  Channel* channel = FindChannel(run.io, number);
  if (channel == nullptr) return kBadFileNameOrNumber;
  struct stat info;
  int error = -RetryInterrupted([&] { return run.host->FStat(channel->fd, &info); });
  std::string header;
  if (error == 0) error = ReadExactly(*run.host, channel->fd, 0, kFileRecordSize, &header);
  if (error != 0) return TransferCondition(error);

  JournalEntry entry;
  entry.target_name = channel->path_text;
  entry.target = {info.st_dev, info.st_ino};
  entry.target_length = static_cast<uint64_t>(info.st_size);
  entry.region_offset = static_cast<uint64_t>(offset);
  std::memcpy(entry.header_record.data(), header.data(), kFileRecordSize);
  std::string bytes = EncodeJournalEntry(entry, old_bytes, new_bytes);
  const uint64_t entry_end = journal.kept_end + bytes.size();
  const bool older_bytes_beyond = journal.written_end > entry_end;
  journal.written_end = std::max(journal.written_end, entry_end);
  error = WriteAllAt(*run.host, journal.fd, bytes.data(), bytes.size(),
                     static_cast<int64_t>(journal.kept_end));
  // What lies beyond is told apart from the entry, flushed with it.
  if (error == 0 && older_bytes_beyond) error = WriteEndMark(run, journal, entry_end);
  if (error == 0) error = -RetryInterrupted([&] { return run.host->FDataSync(journal.fd); });
  if (error == 0 && journal.created && journal.directory_fd >= 0) {
    // The new file's entry in the data directory must reach the medium too.
    error = -RetryInterrupted([&] { return run.host->FDataSync(journal.directory_fd); });
    if (error == 0) journal.created = false;
  }
  if (error != 0) {
    CutBackJournal(run, journal);  // at best; an entry that stays is whole or torn
    return TransferCondition(error);
  }
  journal.entry_pending = true;
  return 0;
}

int FlushRegionTarget(RunContext& run, Journal& journal, int number) {
  if (journal.unavailable || journal.fd < 0) return 0;
  Channel* channel = FindChannel(run.io, number);
  if (channel == nullptr) return kBadFileNameOrNumber;
  int error = -RetryInterrupted([&] { return run.host->FDataSync(channel->fd); });
  return error == 0 ? 0 : TransferCondition(error);
}

int RetireRegionEntry(RunContext& run, Journal& journal) {
  if (journal.unavailable || journal.fd < 0) return 0;
  // The entry is retired without a flush of its own: the next entry's flush
  // carries it. Should a power loss bring the entry back, the .DIR holds its
  // new records already, which the next run finds and leaves as they are.
  int error = WriteEndMark(run, journal, journal.kept_end);
  if (error == 0) journal.entry_pending = false;
  return error == 0 ? 0 : TransferCondition(error);
}

int SettleRegionWrite(RunContext& run, Journal& journal, int number) {
  if (int condition = FlushRegionTarget(run, journal, number)) return condition;
  return RetireRegionEntry(run, journal);
}

void CloseJournal(RunContext& run, Journal& journal) {
  if (journal.fd < 0) return;
  // An empty journal is none; the run holds the lock, so no other run uses it.
  const bool removed = journal.kept_end == 0 && !journal.entry_pending && journal.directory_fd >= 0;
  if (!removed && !journal.entry_pending && journal.written_end > journal.kept_end) {
    // The entries retired are no part of what it holds.
    RetryInterrupted(
        [&] { return run.host->FTruncate(journal.fd, static_cast<off_t>(journal.kept_end)); });
  }
  run.host->Close(journal.fd);
  journal.fd = -1;
  if (removed) {
    RetryInterrupted([&] { return run.host->UnlinkAt(journal.directory_fd, kJournalFile); });
  }
}

}  // namespace kordelan
