// Numbered channels: every file and device the run reads or writes is open on
// a channel number from 1 to 255. Failures are raised (Raise): an operation
// that meets a tolerated one is left undone and returns its condition; any
// other ends the run (RunEnded). The Try forms raise nothing: they return
// the failure, with its file and the host's error.
#ifndef RUNTIME_CHANNEL_H_
#define RUNTIME_CHANNEL_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "hostfs/conditions.h"
#include "hostfs/host.h"
#include "hostfs/host_names.h"
#include "runtime/text_store.h"

namespace kordelan {

constexpr int kMaxChannel = 255;
constexpr int kSequentialBufferSize = 512;
constexpr int kChannelStateCost = 40;  // store cost of a channel's own state
constexpr int kMaxRecordLength = 32767;

enum class ChannelMode { InputMode, OutputMode, RandomMode };
enum class ChannelKind { DiskFile, Console, Screen };

struct Channel {
  ChannelMode mode = ChannelMode::InputMode;
  ChannelKind kind = ChannelKind::DiskFile;
  int fd = -1;
  int record_length = 0;
  std::string path_text;  // the expanded name, or a device's name as given
  int64_t store_cost = 0;
  int64_t length_at_open = 0;  // a disk file's length when it was opened

  // InputMode: bytes read from the host and not yet consumed.
  std::string input;
  size_t input_position = 0;
  bool host_exhausted = false;  // the host has no more bytes
  bool ended = false;           // a Ctrl-Z was met: nothing after it is read
  bool lf_ends_lines = false;   // a file written on Linux: an LF ends a line too

  // OutputMode: bytes not yet written out; an existing file's old content
  // is discarded at the first write-out.
  std::string output;
  bool discard_pending = false;
  // While `gathering`, full buffers are kept in `gathered` instead of being
  // written out one by one; the next write-out writes them first.
  bool gathering = false;
  std::string gathered;
  int column = 0;  // screen device only

  // RandomMode: whether writes are possible, and what refuses them.
  bool writable = true;
  int write_refusal = 0;
  // The file's bytes as read once and kept equal to the file by every write
  // made through this channel; empty until the first record read.
  bool snapshot_loaded = false;
  std::string snapshot;
  // The file is under an advisory lock (flock) taken on this descriptor: it
  // is let go before the descriptor is closed, so that no other descriptor
  // of the same open file keeps it.
  bool locked = false;
};

// The run's channel table and what it needs from the host.
struct Channels {
  Channels(Host* host, HostNames* names, TextStore* store, int console_fd)
      : host(host), names(names), store(store), console_fd(console_fd) {}
  Host* host;
  HostNames* names;
  TextStore* store;
  int console_fd;
  std::array<std::unique_ptr<Channel>, kMaxChannel + 1> table{};
};

// The failure of host error `host_error` met by `call` on `channel`'s file.
Failure TransferFailure(const Channel& channel, int host_error, const char* call);

// The smallest channel number that is not open; 0 when all are.
int LowestFreeChannel(const Channels& io);

// Opens `name` on channel `number` in the mode of `mode_text` ("I", "O",
// "R"; only the first byte counts, in either case). `record_length` is for
// RandomMode. With `must_exist`, a RandomMode open never creates the file
// (kFileNotFound when it is missing). Returns 0 when the channel is open,
// else the tolerated condition that kept it closed.
int OpenChannel(Channels& io, const std::string& mode_text, int number, const std::string& name,
                int record_length = 0, bool must_exist = false);

// As OpenChannel, but returns the failure (none when the channel is open)
// instead of raising it.
Failure TryOpenChannel(Channels& io, const std::string& mode_text, int number,
                       const std::string& name, int record_length = 0, bool must_exist = false);

// As TryOpenChannel for the host file `host_path`, named as the host names
// it (no DOS rule, created as written), in "I" or "O" mode.
Failure TryOpenHostChannel(Channels& io, const std::string& mode_text, int number,
                           const std::string& host_path);
// Enters the file open for writing on `fd`, an empty file the caller made,
// as output channel `number` under `path_text`; the channel owns the
// descriptor once it is open. Returns the failure that kept it closed.
Failure TryOpenDescriptorChannel(Channels& io, int number, int fd, const std::string& path_text);
// As TryOpenHostChannel, but raises the failure, as OpenChannel does.
int OpenHostChannel(Channels& io, const std::string& mode_text, int number,
                    const std::string& host_path);

// Opens `name` for reading as OpenChannel does on the lowest free channel,
// takes its length and closes it again, raising nothing: no failure and
// `*length`, or the failure that the open or the close would have raised.
// With `modified`, also the file's modification time from the same open's
// fstat (none for a device, which has no time).
Failure TakeFileLength(Channels& io, const std::string& name, int64_t* length,
                       std::optional<time_t>* modified = nullptr);
// As TakeFileLength, but the file is not closed: without a failure, `*fd`
// is its descriptor (-1 for a device, which has none to close), which the
// caller closes; ClosedFileFailure tells what that close means, as
// TakeFileLength would have told it.
// With `offer`, an open made ahead for the file may be taken (the offer
// says whether it was).
Failure TakeFileLengthLeavingOpen(Channels& io, const std::string& name, int64_t* length, int* fd,
                                  HostNames::AheadOffer* offer = nullptr,
                                  std::optional<time_t>* modified = nullptr);
// The failure of closing a descriptor that TakeFileLengthLeavingOpen left
// open, from the close's result (0, or the negated host error).
Failure ClosedFileFailure(int close_result);

// Writes out and closes channel `number`; a number that is not open, 0
// included, is passed over. The channel is closed even when writing out
// fails. Returns 0, or the tolerated condition of the failure.
int CloseChannel(Channels& io, int number);
// Closes every open channel.
void CloseAllChannels(Channels& io);

// Appends the bytes of `text` to an output channel: 0, or the tolerated
// condition that left it unwritten.
int ChannelWrite(Channels& io, int number, std::string_view text);
// Appends `text` and the channel's line end, as ChannelWrite.
int ChannelWriteLine(Channels& io, int number, std::string_view text);

// Tries to open `name` for reading: a channel number (no longer open) when it
// can be, 0 when it cannot. Never leaves a channel open.
int ProbeFile(Channels& io, const std::string& name);

// The open channel `number`, or nullptr.
Channel* FindChannel(Channels& io, int number);

// Writes out an output channel's buffer (the old content of an existing file
// is discarded first): no failure, or the failure.
Failure WriteOutChannel(Channels& io, int number);
// As WriteOutChannel, but raises a failure; a full disk closes the channel.
// Returns 0, or the tolerated condition.
int WriteOutOrRaise(Channels& io, int number);

// Starts gathering the full buffers of output channel `number` (a disk
// file), so that a run of writes goes to the host in one write.
void GatherWriteOuts(Channels& io, int number);
// Stops gathering and writes out what was gathered: the full buffers only,
// a partly filled buffer stays. Raises a failure as WriteOutOrRaise does.
int WriteOutGathered(Channels& io, int number);
// Stops gathering and writes nothing: what was gathered goes out at the
// channel's next write-out, at the latest when it is closed.
void StopGathering(Channels& io, int number);

}  // namespace kordelan

#endif  // RUNTIME_CHANNEL_H_
