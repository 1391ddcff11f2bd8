// Reading lines and records, writing records, and file lengths, with the
// rules of CR, LF, NUL and Ctrl-Z and the capacity limits of record tables.
#include "runtime/records.h"

#include <sys/stat.h>

#include <cstring>

#include "hostfs/host_transfer.h"
#include "runtime/line_rule.h"
#include "runtime/text.h"

namespace kordelan {

namespace {

constexpr int64_t kMaxRecordOffset = 0xFFFFFFFFll;
constexpr int64_t kSnapshotLimit = 4 << 20;  // files larger are read record by record

// Raises `condition` and keeps a tolerated one in `*tolerated`, when given.
void RaiseInto(Failure failure, int* tolerated) {
  int condition = Raise(std::move(failure));
  if (tolerated != nullptr) *tolerated = condition;
}

// The input channel `number`, or nullptr after raising kBadFileNameOrNumber,
// or the mode's failure: `output_condition` on an output channel,
// kBadFileMode on a random one.
Channel* InputChannel(Channels& io, int number, int output_condition, int* tolerated) {
  Channel* channel = FindChannel(io, number);
  if (channel == nullptr) {
    RaiseInto(kBadFileNameOrNumber, tolerated);
    return nullptr;
  }
  if (channel->mode != ChannelMode::InputMode) {
    RaiseInto(channel->mode == ChannelMode::OutputMode ? output_condition : kBadFileMode,
              tolerated);
    return nullptr;
  }
  return channel;
}

Channel* RandomChannel(Channels& io, int number, int* tolerated) {
  Channel* channel = FindChannel(io, number);
  if (channel == nullptr) {
    RaiseInto(kBadFileNameOrNumber, tolerated);
    return nullptr;
  }
  if (channel->mode != ChannelMode::RandomMode) {
    RaiseInto(kBadFileMode, tolerated);
    return nullptr;
  }
  return channel;
}

// Makes the next kept byte (NULs skipped) available. False at the end of the
// input or at a Ctrl-Z; the byte is then input[input_position].
bool PeekKept(Channels& io, Channel& channel, char* byte, int* tolerated) {
  for (;;) {
    if (channel.ended) return false;
    while (channel.input_position < channel.input.size()) {
      char c = channel.input[channel.input_position];
      if (c == kNul) {
        ++channel.input_position;
        continue;
      }
      if (c == kCtrlZ) {
        channel.ended = true;
        return false;
      }
      *byte = c;
      return true;
    }
    if (channel.host_exhausted) return false;
    char buffer[kSequentialBufferSize];
    ssize_t got =
        RetryInterrupted([&] { return io.host->Read(channel.fd, buffer, sizeof buffer); });
    if (got < 0) {
      RaiseInto(TransferFailure(channel, static_cast<int>(-got), "read"), tolerated);
      return false;
    }
    channel.input.assign(buffer, static_cast<size_t>(got));
    channel.input_position = 0;
    if (got == 0) channel.host_exhausted = true;
  }
}

// Checks a record operation: nullptr after raising, else the channel.
Channel* CheckRecordAccess(Channels& io, int number, int64_t n, size_t size, int* tolerated) {
  Channel* channel = RandomChannel(io, number, tolerated);
  if (channel == nullptr) return nullptr;
  if (n < 1 || (n - 1) * channel->record_length > kMaxRecordOffset) {
    RaiseInto(kBadRecordNumber, tolerated);
    return nullptr;
  }
  if (size > static_cast<size_t>(channel->record_length)) {
    RaiseInto(kBadRecordLength, tolerated);
    return nullptr;
  }
  return channel;
}

// Reads the whole file of a random channel once, when it is small enough.
Failure LoadSnapshot(Channels& io, Channel& channel) {
  struct stat info;
  int result = RetryInterrupted([&] { return io.host->FStat(channel.fd, &info); });
  if (result < 0) return TransferFailure(channel, -result, "fstat");
  if (info.st_size > kSnapshotLimit) return {};
  std::string bytes(static_cast<size_t>(info.st_size), kNul);
  size_t have = 0;
  if (int error = ReadAllAt(*io.host, channel.fd, bytes.data(), bytes.size(), 0, &have)) {
    return TransferFailure(channel, error, "pread");
  }
  bytes.resize(have);
  channel.snapshot = std::move(bytes);
  channel.snapshot_loaded = true;
  return {};
}

// Reads `size` bytes at `offset` straight from the host; NUL beyond the end.
Failure ReadAt(Channels& io, Channel& channel, int64_t offset, unsigned char* record, size_t size) {
  size_t have = 0;
  if (int error = ReadAllAt(*io.host, channel.fd, record, size, offset, &have)) {
    return TransferFailure(channel, error, "pread");
  }
  std::memset(record + have, 0, size - have);
  return {};
}

// Keeps the snapshot equal to the file after `count` bytes were written.
void UpdateSnapshot(Channel& channel, int64_t offset, const unsigned char* bytes, size_t count) {
  if (!channel.snapshot_loaded) return;
  size_t end = static_cast<size_t>(offset) + count;
  if (channel.snapshot.size() < end) channel.snapshot.resize(end, kNul);
  std::memcpy(channel.snapshot.data() + offset, bytes, count);
}

}  // namespace

std::string ReadLine(Channels& io, int number, int* tolerated) {
  Channel* channel = InputChannel(io, number, kInputPastEndOfFile, tolerated);
  if (channel == nullptr) return {};
  char byte;
  int read_failure = 0;
  if (!PeekKept(io, *channel, &byte, &read_failure)) {
    RaiseInto(read_failure != 0 ? read_failure : kInputPastEndOfFile, tolerated);
    return {};
  }
  std::string text;
  auto peek = [&](char* kept) { return PeekKept(io, *channel, kept, tolerated); };
  auto advance = [&] { ++channel->input_position; };
  if (!TakeLineText(peek, advance, &text, channel->lf_ends_lines)) {
    RaiseUnrecoverable(kIllegalFunctionCall);
  }
  return text;
}

bool AtEndOfFile(Channels& io, int number, int* tolerated) {
  Channel* channel = InputChannel(io, number, kBadFileMode, tolerated);
  if (channel == nullptr) return false;
  char byte;
  return !PeekKept(io, *channel, &byte, tolerated);
}

int ReadRecord(Channels& io, int number, int64_t n, unsigned char* record, size_t size) {
  int tolerated = 0;
  Channel* channel = CheckRecordAccess(io, number, n, size, &tolerated);
  if (channel == nullptr) return tolerated;
  int64_t offset = (n - 1) * channel->record_length;
  if (!channel->snapshot_loaded) {
    if (Failure failure = LoadSnapshot(io, *channel)) return Raise(std::move(failure));
  }
  if (channel->snapshot_loaded) {
    const std::string& bytes = channel->snapshot;
    size_t have = offset < static_cast<int64_t>(bytes.size())
                      ? std::min(size, bytes.size() - static_cast<size_t>(offset))
                      : 0;
    if (have > 0) std::memcpy(record, bytes.data() + offset, have);
    std::memset(record + have, 0, size - have);
    return 0;
  }
  unsigned char buffer[kMaxRecordLength];
  if (Failure failure = ReadAt(io, *channel, offset, buffer, size)) {
    return Raise(std::move(failure));
  }
  std::memcpy(record, buffer, size);
  return 0;
}

int RegionWriteRefusal(Channels& io, int number) {
  Channel* channel = FindChannel(io, number);
  if (channel == nullptr) return kBadFileNameOrNumber;
  if (channel->mode != ChannelMode::RandomMode) return kBadFileMode;
  if (!channel->writable) return channel->write_refusal;
  return 0;
}

Failure WriteRegion(Channels& io, int number, int64_t offset, const unsigned char* bytes,
                    size_t count) {
  if (int refusal = RegionWriteRefusal(io, number); refusal != 0) return refusal;
  Channel* channel = FindChannel(io, number);
  int error = WriteAllAt(*io.host, channel->fd, bytes, count, offset);
  if (error != 0) {
    // What reached the file is unknown: read it afresh next time.
    channel->snapshot_loaded = false;
    channel->snapshot.clear();
    return TransferFailure(*channel, error, "pwrite");
  }
  UpdateSnapshot(*channel, offset, bytes, count);
  return {};
}

Failure CutRegionFile(Channels& io, int number, int64_t length) {
  if (int refusal = RegionWriteRefusal(io, number); refusal != 0) return refusal;
  Channel* channel = FindChannel(io, number);
  int error = -RetryInterrupted(
      [&] { return io.host->FTruncate(channel->fd, static_cast<off_t>(length)); });
  if (error != 0) {
    channel->snapshot_loaded = false;  // what the file holds is unknown: read it afresh
    channel->snapshot.clear();
    return TransferFailure(*channel, error, "ftruncate");
  }
  if (channel->snapshot_loaded && channel->snapshot.size() > static_cast<size_t>(length)) {
    channel->snapshot.resize(static_cast<size_t>(length));
  }
  return {};
}

int RaiseWriteFailure(Channels& io, int number, Failure failure) {
  if (failure.condition == kDiskFull) CloseChannel(io, number);
  return Raise(std::move(failure));
}

int WriteRecord(Channels& io, int number, int64_t n, const unsigned char* record, size_t size) {
  int tolerated = 0;
  Channel* channel = CheckRecordAccess(io, number, n, size, &tolerated);
  if (channel == nullptr) return tolerated;
  int64_t offset = (n - 1) * channel->record_length;
  if (Failure failure = WriteRegion(io, number, offset, record, size)) {
    return RaiseWriteFailure(io, number, std::move(failure));
  }
  return 0;
}

int64_t ChannelLength(Channels& io, int number, int* tolerated) {
  Channel* channel = FindChannel(io, number);
  if (channel == nullptr) {
    RaiseInto(kBadFileNameOrNumber, tolerated);
    return 0;
  }
  if (channel->kind != ChannelKind::DiskFile) return 0;
  if (channel->mode == ChannelMode::OutputMode) {
    if (int condition = WriteOutOrRaise(io, number); condition != 0 && tolerated != nullptr) {
      *tolerated = condition;
    }
    channel = FindChannel(io, number);
    if (channel == nullptr) return 0;
  }
  struct stat info;
  int result = RetryInterrupted([&] { return io.host->FStat(channel->fd, &info); });
  if (result < 0) {
    RaiseInto(TransferFailure(*channel, -result, "fstat"), tolerated);
    return 0;
  }
  return static_cast<int64_t>(info.st_size);
}

std::optional<int64_t> OpenBoardRecordFile(Channels& io, const std::string& path, int record_length,
                                           int* number) {
  // A tolerated failure of the open leaves the channel closed, and taking
  // the length of a closed channel fails in turn.
  int free_number = LowestFreeChannel(io);
  if (OpenChannel(io, "R", free_number, path, record_length, /*must_exist=*/true) == 0) {
    *number = free_number;
  }
  int tolerated = 0;
  int64_t length = ChannelLength(io, *number, &tolerated);
  if (tolerated != 0) return std::nullopt;
  return length;
}

int MaxTableRecords(size_t record_size) {
  // A table of 64 KiB or more of records that do not divide 64 KiB loses the
  // remainder at its front.
  int64_t size = static_cast<int64_t>(record_size);
  int64_t n = kRecordTableBytes / size;
  while (n > 0) {
    int64_t bytes = n * size;
    if (bytes >= kRecordTableSegment && kRecordTableSegment % size != 0) {
      bytes += kRecordTableSegment % size;
    }
    if (bytes <= kRecordTableBytes) break;
    --n;
  }
  return static_cast<int>(n);
}

}  // namespace kordelan
