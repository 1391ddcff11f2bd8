// The channel table: opening files and devices on numbered channels, writing
// texts to them, closing them, and the probe that tells whether a file can be
// read. Host names are resolved by HostNames; host errors become conditions.
#include "runtime/channel.h"

#include <sys/file.h>

#include <cerrno>
#include <cstring>

#include "hostfs/conditions.h"
#include "hostfs/dos_names.h"
#include "hostfs/host_transfer.h"
#include "runtime/text.h"

namespace kordelan {

namespace {

constexpr int kScreenWidth = 80;
constexpr char kScreenLineEnd[] = "\r";
constexpr char kFileLineEnd[] = "\r\n";
constexpr int kDeviceNameLength = 4;  // "CONS" of "CONS:"

enum class Device { None, Keyboard, Screen, Console, Com, Printer, Pipe };

struct DeviceName {
  const char* name;
  Device device;
};

constexpr DeviceName kDevices[] = {
    {"KYBD", Device::Keyboard}, {"SCRN", Device::Screen},  {"CONS", Device::Console},
    {"COM1", Device::Com},      {"COM2", Device::Com},     {"LPT1", Device::Printer},
    {"LPT2", Device::Printer},  {"LPT3", Device::Printer}, {"PIPE", Device::Pipe},
};

// The device a name opens: a name of at least 5 bytes whose 5th byte is ":"
// and whose first four are a device name in any case.
Device DeviceOf(const std::string& name) {
  if (name.size() <= kDeviceNameLength || name[kDeviceNameLength] != ':') return Device::None;
  std::string head = UpperText(LeftPart(name, kDeviceNameLength));
  for (const DeviceName& d : kDevices) {
    if (head == d.name) return d.device;
  }
  return Device::None;
}

// True iff the device may be opened in `mode`.
bool DeviceAllows(Device device, ChannelMode mode) {
  switch (device) {
    case Device::Keyboard: return mode == ChannelMode::InputMode;
    case Device::Screen:
    case Device::Console:
    case Device::Printer: return mode == ChannelMode::OutputMode;
    default: return true;
  }
}

// The host error of a close's result: none for EINTR, after which the
// descriptor is gone all the same.
int CloseError(int close_result) {
  return (close_result < 0 && close_result != -EINTR) ? -close_result : 0;
}

// Releases a channel's descriptor and store block, its lock let go first.
// Returns the host error of the close, 0 when there is none.
int ReleaseChannel(Channels& io, int number) {
  std::unique_ptr<Channel> channel = std::move(io.table[number]);
  io.store->Give(channel->store_cost);
  if (channel->kind != ChannelKind::DiskFile) return 0;
  if (channel->locked) {
    RetryInterrupted(
        [&] { return io.host->Flock(channel->fd, LOCK_UN); });  // closing frees it anyway
  }
  return CloseError(io.host->Close(channel->fd));
}

// Releases channel `number` as ReleaseChannel does, except that a disk
// file is not closed: its descriptor is returned (-1 for a device).
int DetachChannelFile(Channels& io, int number) {
  std::unique_ptr<Channel> channel = std::move(io.table[number]);
  io.store->Give(channel->store_cost);
  return channel->kind == ChannelKind::DiskFile ? channel->fd : -1;
}

// Writes console text: one write for the whole text, 0xFF bytes left out.
// Returns 0, or the tolerated condition of a console that cannot be written.
int WriteConsole(Channels& io, std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    if (static_cast<unsigned char>(c) != 0xFF) shown += c;
  }
  if (shown.empty()) return 0;
  if (WriteAll(*io.host, io.console_fd, shown.data(), shown.size()) != 0)
    return Raise(kDeviceFault);
  return 0;
}

// Writes a text item to the screen, then `line_end`: an item that does not
// fit in what is left of a line that is not empty starts a new line first.
// The line end is no part of the item.
int WriteScreen(Channels& io, Channel& channel, std::string_view item,
                std::string_view line_end = "") {
  std::string shown;
  if (channel.column > 0 && channel.column + static_cast<int>(item.size()) > kScreenWidth) {
    shown += kScreenLineEnd;
    channel.column = 0;
  }
  shown.append(item).append(line_end);
  for (std::string_view part : {item, line_end}) {
    for (char c : part) channel.column = (c == '\r' || c == '\n') ? 0 : channel.column + 1;
  }
  return WriteConsole(io, shown);
}

// Checks what every open checks before it looks at the name: the mode
// letter, the record length of a random open, and the channel number.
int CheckOpen(const Channels& io, const std::string& mode_text, int number, int record_length,
              ChannelMode* mode) {
  // The mode's first letter in capitals, as UpperText(LeftPart(mode_text, 1)).
  switch (DosCapital(mode_text.empty() ? '\0' : mode_text[0])) {
    case 'I': *mode = ChannelMode::InputMode; break;
    case 'O': *mode = ChannelMode::OutputMode; break;
    case 'R': *mode = ChannelMode::RandomMode; break;
    default: return kBadFileMode;
  }
  if (*mode == ChannelMode::RandomMode &&
      (record_length <= 0 || record_length > kMaxRecordLength)) {
    return kIllegalFunctionCall;
  }
  if (number < 1 || number > kMaxChannel) return kBadFileNameOrNumber;
  if (io.table[number]) return kFileAlreadyOpen;
  return 0;
}

// What a disk channel under the path text `text` takes of the store.
int64_t DiskChannelCost(int buffer_cost, const std::string& text) {
  return buffer_cost + TextCost(text.size()) + kChannelStateCost;
}

// Opens a disk file on `channel` through `open_file` under the path text
// `text`, charging the store for it, and enters it as channel `number`.
template <typename OpenFile>
Failure OpenDiskChannel(Channels& io, int number, std::unique_ptr<Channel> channel,
                        const std::string& text, int buffer_cost, OpenFile open_file) {
  if (channel->mode == ChannelMode::OutputMode) {
    for (const auto& other : io.table) {
      if (other && other->kind == ChannelKind::DiskFile && other->path_text == text) {
        return kFileAlreadyOpen;
      }
    }
  }
  channel->path_text = text;
  channel->store_cost = DiskChannelCost(buffer_cost, text);
  if (!io.store->Take(channel->store_cost)) return kOutOfMemory;
  OpenedFile opened;
  if (Failure failure = open_file(&opened)) {
    io.store->Give(channel->store_cost);
    return WithPath(failure, text);
  }
  channel->fd = opened.fd;
  channel->writable = opened.writable;
  channel->write_refusal = opened.write_refusal;
  channel->discard_pending = channel->mode == ChannelMode::OutputMode && opened.length > 0;
  channel->length_at_open = opened.length;
  io.table[number] = std::move(channel);
  return {};
}

}  // namespace

Failure TransferFailure(const Channel& channel, int host_error, const char* call) {
  return WithPath(HostFailure(host_error, HostStep::Transfer, call), channel.path_text);
}

int LowestFreeChannel(const Channels& io) {
  for (int n = 1; n <= kMaxChannel; ++n) {
    if (!io.table[n]) return n;
  }
  return 0;
}

Channel* FindChannel(Channels& io, int number) {
  if (number < 1 || number > kMaxChannel) return nullptr;
  return io.table[number].get();
}

Failure TryOpenChannel(Channels& io, const std::string& mode_text, int number,
                       const std::string& name, int record_length, bool must_exist) {
  ChannelMode mode;
  if (int condition = CheckOpen(io, mode_text, number, record_length, &mode)) return condition;
  auto channel = std::make_unique<Channel>();
  channel->mode = mode;
  channel->record_length = mode == ChannelMode::RandomMode ? record_length : 0;
  int buffer_cost = mode == ChannelMode::RandomMode ? record_length : kSequentialBufferSize;

  Device device = DeviceOf(name);
  if (device != Device::None) {
    if (!DeviceAllows(device, mode)) return kBadFileMode;
    if (device != Device::Console && device != Device::Screen) return kDeviceUnavailable;
    channel->kind = device == Device::Console ? ChannelKind::Console : ChannelKind::Screen;
    channel->path_text = name;
    channel->store_cost = buffer_cost + TextCost(name.size()) + kChannelStateCost;
    if (!io.store->Take(channel->store_cost)) return kOutOfMemory;
    io.table[number] = std::move(channel);
    return {};
  }

  ExpandedPath path;
  if (Failure failure = io.names->ExpandPath(name, &path)) return WithPath(failure, name);
  OpenPurpose purpose = mode == ChannelMode::InputMode    ? OpenPurpose::Read
                        : mode == ChannelMode::OutputMode ? OpenPurpose::Write
                        : must_exist                      ? OpenPurpose::ReadWriteExisting
                                                          : OpenPurpose::ReadWrite;
  return OpenDiskChannel(
      io, number, std::move(channel), path.text, buffer_cost,
      [&](OpenedFile* opened) { return io.names->OpenFile(path, purpose, opened); });
}

Failure TryOpenHostChannel(Channels& io, const std::string& mode_text, int number,
                           const std::string& host_path) {
  ChannelMode mode;
  if (int condition = CheckOpen(io, mode_text, number, 0, &mode)) return condition;
  if (mode == ChannelMode::RandomMode) return kBadFileMode;
  auto channel = std::make_unique<Channel>();
  channel->mode = mode;
  OpenPurpose purpose = mode == ChannelMode::InputMode ? OpenPurpose::Read : OpenPurpose::Write;
  return OpenDiskChannel(
      io, number, std::move(channel), host_path, kSequentialBufferSize,
      [&](OpenedFile* opened) { return io.names->OpenHostFile(host_path, purpose, opened); });
}

Failure TryOpenDescriptorChannel(Channels& io, int number, int fd, const std::string& path_text) {
  ChannelMode mode;
  if (Failure failure = CheckOpen(io, "O", number, 0, &mode)) return failure;
  auto channel = std::make_unique<Channel>();
  channel->mode = mode;
  return OpenDiskChannel(io, number, std::move(channel), path_text, kSequentialBufferSize,
                         [&](OpenedFile* opened) -> Failure {
                           opened->fd = fd;
                           return {};
                         });
}

int OpenChannel(Channels& io, const std::string& mode_text, int number, const std::string& name,
                int record_length, bool must_exist) {
  Failure failure = TryOpenChannel(io, mode_text, number, name, record_length, must_exist);
  return failure ? Raise(std::move(failure)) : 0;
}

int OpenHostChannel(Channels& io, const std::string& mode_text, int number,
                    const std::string& host_path) {
  Failure failure = TryOpenHostChannel(io, mode_text, number, host_path);
  return failure ? Raise(std::move(failure)) : 0;
}

Failure WriteOutChannel(Channels& io, int number) {
  Channel* channel = FindChannel(io, number);
  if (channel == nullptr) return kBadFileNameOrNumber;
  if (channel->mode != ChannelMode::OutputMode || channel->kind != ChannelKind::DiskFile) return {};
  if (channel->discard_pending) {
    int result = RetryInterrupted([&] { return io.host->FTruncate(channel->fd, 0); });
    if (result < 0) return TransferFailure(*channel, -result, "ftruncate");
    channel->discard_pending = false;
  }
  if (!channel->gathered.empty()) {
    channel->gathered += channel->output;
    channel->output.swap(channel->gathered);
    channel->gathered.clear();
  }
  if (channel->output.empty()) return {};
  int error = WriteAll(*io.host, channel->fd, channel->output.data(), channel->output.size());
  channel->output.clear();
  if (error != 0) return TransferFailure(*channel, error, "write");
  return {};
}

int WriteOutOrRaise(Channels& io, int number) {
  Failure failure = WriteOutChannel(io, number);
  if (!failure) return 0;
  // A write of which not all bytes could be stored closes the channel.
  if (failure.condition == kDiskFull) ReleaseChannel(io, number);
  return Raise(std::move(failure));
}

void GatherWriteOuts(Channels& io, int number) {
  Channel* channel = FindChannel(io, number);
  if (channel == nullptr || channel->kind != ChannelKind::DiskFile) return;
  channel->gathering = true;
}

int WriteOutGathered(Channels& io, int number) {
  Channel* channel = FindChannel(io, number);
  if (channel == nullptr) return 0;
  channel->gathering = false;
  if (channel->gathered.empty()) return 0;
  // The partly filled buffer waits aside while the full ones go out.
  std::string partial;
  partial.swap(channel->output);
  channel->output.swap(channel->gathered);
  Failure failure = WriteOutChannel(io, number);
  if (!failure) {
    channel->output.swap(partial);
    return 0;
  }
  // As when the first of those buffers failed on its own: nothing after it
  // was written to the channel.
  if (failure.condition == kDiskFull) ReleaseChannel(io, number);
  return Raise(std::move(failure));
}

void StopGathering(Channels& io, int number) {
  Channel* channel = FindChannel(io, number);
  if (channel != nullptr) channel->gathering = false;
}

int CloseChannel(Channels& io, int number) {
  Channel* channel = FindChannel(io, number);
  if (channel == nullptr) return 0;
  Failure failure = WriteOutChannel(io, number);
  const std::string path = channel->path_text;
  int error = ReleaseChannel(io, number);
  if (!failure && error != 0) {
    failure = WithPath(HostFailure(error, HostStep::Transfer, "close"), path);
  }
  return failure ? Raise(std::move(failure)) : 0;
}

void CloseAllChannels(Channels& io) {
  for (int n = 1; n <= kMaxChannel; ++n) CloseChannel(io, n);
}

namespace {

// Appends `bytes` to the buffer of disk output channel `number`, writing
// it out each time it fills; false once a failing write-out has closed the
// channel. Bytes appended in two calls go as they would in one.
bool AppendToDiskFile(Channels& io, int number, std::string_view bytes) {
  Channel* channel = FindChannel(io, number);
  size_t taken = 0;
  while (taken < bytes.size()) {
    size_t room = kSequentialBufferSize - channel->output.size();
    size_t part = std::min(room, bytes.size() - taken);
    channel->output.append(bytes.data() + taken, part);
    taken += part;
    if (channel->output.size() == static_cast<size_t>(kSequentialBufferSize)) {
      if (channel->gathering) {
        channel->gathered += channel->output;
        channel->output.clear();
        continue;
      }
      WriteOutOrRaise(io, number);
      channel = FindChannel(io, number);
      if (channel == nullptr) return false;
    }
  }
  return true;
}

}  // namespace

int ChannelWrite(Channels& io, int number, std::string_view text) {
  Channel* channel = FindChannel(io, number);
  if (channel == nullptr) return Raise(kBadFileNameOrNumber);
  if (channel->mode != ChannelMode::OutputMode) return Raise(kBadFileMode);
  switch (channel->kind) {
    case ChannelKind::Console: return WriteConsole(io, text);
    case ChannelKind::Screen: return WriteScreen(io, *channel, text);
    case ChannelKind::DiskFile: break;
  }
  AppendToDiskFile(io, number, text);
  return 0;
}

int ChannelWriteLine(Channels& io, int number, std::string_view text) {
  Channel* channel = FindChannel(io, number);
  if (channel == nullptr) return Raise(kBadFileNameOrNumber);
  if (channel->mode == ChannelMode::OutputMode && channel->kind == ChannelKind::Screen) {
    return WriteScreen(io, *channel, text, kScreenLineEnd);
  }
  if (channel->mode == ChannelMode::OutputMode && channel->kind == ChannelKind::DiskFile) {
    // No joined copy of every report line: the line end follows its bytes.
    if (AppendToDiskFile(io, number, text)) AppendToDiskFile(io, number, kFileLineEnd);
    return 0;
  }
  return ChannelWrite(io, number,
                      std::string(text) + kFileLineEnd);  // the console's line goes whole
}

Failure TakeFileLength(Channels& io, const std::string& name, int64_t* length,
                       std::optional<time_t>* modified) {
  int fd = -1;
  if (Failure failure = TakeFileLengthLeavingOpen(io, name, length, &fd, nullptr, modified)) {
    return failure;
  }
  if (fd < 0) return {};
  return WithPath(ClosedFileFailure(io.host->Close(fd)), name);
}

Failure TakeFileLengthLeavingOpen(Channels& io, const std::string& name, int64_t* length, int* fd,
                                  HostNames::AheadOffer* offer, std::optional<time_t>* modified) {
  if (modified != nullptr) modified->reset();
  int number = LowestFreeChannel(io);
  if (number == 0 || DeviceOf(name) != Device::None) {
    // Whatever TryOpenChannel makes of it: no disk file opens here.
    if (Failure failure = TryOpenChannel(io, "I", number, name)) return failure;
    *length = io.table[number]->length_at_open;
    *fd = DetachChannelFile(io, number);
    return {};
  }
  // A disk file, opened as TryOpenChannel would open it on channel
  // `number`, with the same checks and the same charge to the store, but
  // given back at once: no channel is entered for a length, and none of
  // the file is read, so a seek may find its length.
  ExpandedPath path;
  if (Failure failure = io.names->ExpandPath(name, &path)) return WithPath(failure, name);
  const int64_t cost = DiskChannelCost(kSequentialBufferSize, path.text);
  if (!io.store->Take(cost)) return kOutOfMemory;
  OpenedFile opened;
  Failure failure = io.names->OpenFileForLength(path, &opened, offer, modified != nullptr);
  io.store->Give(cost);
  if (failure) return WithPath(failure, name);
  if (modified != nullptr) *modified = opened.modified;
  *length = opened.length;
  *fd = opened.fd;
  return {};
}

Failure ClosedFileFailure(int close_result) {
  int error = CloseError(close_result);
  if (error == 0) return {};
  return HostFailure(error, HostStep::Transfer, "close");
}

int ProbeFile(Channels& io, const std::string& name) {
  int number = LowestFreeChannel(io);
  int result = OpenChannel(io, "I", number, name) == 0 ? number : 0;
  CloseChannel(io, number);
  return result;
}

}  // namespace kordelan
