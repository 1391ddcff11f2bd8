// Replaying an entry into its target: the file is read as far as the entry
// judges it, and only a file the entry's write could have left takes the
// new bytes, the new length and a flush.
#include "boarddata/journal_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "hostfs/host_transfer.h"

namespace kordelan {

namespace {

// Reads `count` bytes at `offset` of `fd` into `bytes`: 0, the host error,
// or EIO for a file that ends before them.
int ReadExactly(Host& host, int fd, uint64_t offset, size_t count, std::string* bytes) {
  bytes->assign(count, '\0');
  size_t got = 0;
  if (int error = ReadAllAt(host, fd, bytes->data(), count, static_cast<int64_t>(offset), &got)) {
    return error;
  }
  return got == count ? 0 : EIO;
}

}  // namespace

int ReadTargetNow(Host& host, int fd, const JournalEntry& entry, TargetNow* now) {
  struct stat info;
  if (int result = RetryInterrupted([&] { return host.FStat(fd, &info); }); result < 0) {
    return -result;
  }
  now->identity = FileIdentity{info.st_dev, info.st_ino};
  now->length = static_cast<uint64_t>(info.st_size);
  if (int error = ReadExactly(host, fd, 0, LeadWidth(entry), &now->lead)) return error;
  size_t region = entry.new_bytes.size();
  if (entry.kind == JournalEntryKind::NewLength) {
    if (now->length < entry.region_offset) return EIO;
    region = static_cast<size_t>(now->length - entry.region_offset);
  }
  return ReadExactly(host, fd, entry.region_offset, region, &now->region);
}

bool MayFinishOn(const JournalEntry& entry, const TargetNow& now) {
  return MayFinishEntry(entry, now.identity, now.length, now.lead, now.region);
}

int FinishTarget(Host& host, int fd, const JournalEntry& entry, const TargetNow& now,
                 const char** call) {
  *call = "pwrite";
  int error = 0;
  if (now.region != entry.new_bytes) {
    error = WriteAllAt(host, fd, entry.new_bytes.data(), entry.new_bytes.size(),
                       static_cast<int64_t>(entry.region_offset));
  }
  if (error == 0 && entry.kind == JournalEntryKind::NewLength && now.length != entry.new_length) {
    *call = "ftruncate";
    error =
        -RetryInterrupted([&] { return host.FTruncate(fd, static_cast<off_t>(entry.new_length)); });
  }
  if (error == 0) {
    *call = "fdatasync";
    error = -RetryInterrupted([&] { return host.FDataSync(fd); });
  }
  return error;
}

}  // namespace kordelan
