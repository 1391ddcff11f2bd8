// Numbered channels: every file and device the run reads or writes is open on
// a channel number from 1 to 255. Failures are raised as numbered conditions:
// a tolerated one is recorded in `trapped_error` and the operation is left
// undone; any other ends the run (RunEnded).
#ifndef RUNTIME_CHANNEL_H_
#define RUNTIME_CHANNEL_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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
  Channels(Host* host, HostNames* names, TextStore* store, int* trapped_error, int console_fd)
      : host(host),
        names(names),
        store(store),
        trapped_error(trapped_error),
        console_fd(console_fd) {}
  Host* host;
  HostNames* names;
  TextStore* store;
  int* trapped_error;
  int console_fd;
  std::array<std::unique_ptr<Channel>, kMaxChannel + 1> table{};
};

// Records `condition` in trapped_error; a condition that is not tolerated
// ends the run. Returns only for tolerated conditions.
void Raise(Channels& io, int condition);

// The smallest channel number that is not open; 0 when all are.
int LowestFreeChannel(const Channels& io);

// Opens `name` on channel `number` in the mode of `mode_text` ("I", "O",
// "R"; only the first byte counts, in either case). `record_length` is for
// RandomMode. With `must_exist`, a RandomMode open never creates the file
// (kFileNotFound when it is missing).
void OpenChannel(Channels& io, const std::string& mode_text, int number, const std::string& name,
                 int record_length = 0, bool must_exist = false);

// As OpenChannel, but returns the condition (0 when the channel is open)
// instead of raising it.
int TryOpenChannel(Channels& io, const std::string& mode_text, int number, const std::string& name,
                   int record_length = 0, bool must_exist = false);

// As TryOpenChannel for the host file `host_path`, named as the host names
// it (no DOS rule, created as written), in "I" or "O" mode.
int TryOpenHostChannel(Channels& io, const std::string& mode_text, int number,
                       const std::string& host_path);

// Opens `name` for reading as OpenChannel does on the lowest free channel,
// takes its length and closes it again, raising nothing: 0 and `*length`, or
// the condition that the open or the close would have raised.
int TakeFileLength(Channels& io, const std::string& name, int64_t* length);
// As TakeFileLength, but the file is not closed: on 0, `*fd` is its
// descriptor (-1 for a device, which has none to close), which the caller
// closes; ClosedFileCondition tells what that
// close means, as TakeFileLength would have told it.
// With `offer`, an open made ahead for the file may be taken (the offer
// says whether it was).
int TakeFileLengthLeavingOpen(Channels& io, const std::string& name, int64_t* length, int* fd,
                              HostNames::AheadOffer* offer = nullptr);
// The condition of closing a descriptor that TakeFileLengthLeavingOpen left
// open, from the close's result (0, or the negated host error).
int ClosedFileCondition(int close_result);

// Writes out and closes channel `number`; a number that is not open, 0
// included, is passed over. The channel is closed even when writing out fails.
void CloseChannel(Channels& io, int number);
// Closes every open channel.
void CloseAllChannels(Channels& io);

// Appends the bytes of `text` to an output channel.
void ChannelWrite(Channels& io, int number, std::string_view text);
// Appends `text` and the channel's line end.
void ChannelWriteLine(Channels& io, int number, std::string_view text);

// Tries to open `name` for reading: a channel number (no longer open) when it
// can be, 0 when it cannot. Never leaves a channel open.
int ProbeFile(Channels& io, const std::string& name);

// The open channel `number`, or nullptr.
Channel* FindChannel(Channels& io, int number);

// Writes out an output channel's buffer (the old content of an existing file
// is discarded first): 0, or the condition of the failure.
int WriteOutChannel(Channels& io, int number);
// As WriteOutChannel, but raises a failure; a full disk closes the channel.
void WriteOutOrRaise(Channels& io, int number);

// Starts gathering the full buffers of output channel `number` (a disk
// file), so that a run of writes goes to the host in one write.
void GatherWriteOuts(Channels& io, int number);
// Stops gathering and writes out what was gathered: the full buffers only,
// a partly filled buffer stays. Raises a failure as WriteOutOrRaise does.
void WriteOutGathered(Channels& io, int number);
// Stops gathering and writes nothing: what was gathered goes out at the
// channel's next write-out, at the latest when it is closed.
void StopGathering(Channels& io, int number);

}  // namespace kordelan

#endif  // RUNTIME_CHANNEL_H_
