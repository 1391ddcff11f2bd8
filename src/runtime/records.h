// Line and record access on open channels, file lengths, and the sizing of
// the record tables with their capacity limits.
#ifndef RUNTIME_RECORDS_H_
#define RUNTIME_RECORDS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hostfs/conditions.h"
#include "runtime/channel.h"

namespace kordelan {

constexpr int64_t kRecordTableBytes = 131071;  // the most one record table may take
constexpr int64_t kRecordTableSegment = 65536;

// The next line of an input channel, without its line end: CR or CR LF ends a
// line, a lone LF stays in the text, NULs are dropped. kInputPastEndOfFile at
// the end. A tolerated failure leaves its condition in `*tolerated`, when
// given, here and in the two below that return a value.
std::string ReadLine(Channels& io, int number, int* tolerated = nullptr);
// True iff an input channel has no byte left before its end or a Ctrl-Z.
bool AtEndOfFile(Channels& io, int number, int* tolerated = nullptr);

// Reads record `n` (from 1) of a random channel into `record` (`size` bytes);
// bytes the file does not hold come back as NUL. Returns 0, or the
// tolerated condition that left `record` unread.
int ReadRecord(Channels& io, int number, int64_t n, unsigned char* record, size_t size);
// Writes `record` as record `n`; a record beyond the end lengthens the file.
// Returns 0, or the tolerated condition that left it unwritten.
int WriteRecord(Channels& io, int number, int64_t n, const unsigned char* record, size_t size);
// The length in bytes of the channel's file (an output channel is written
// out first).
int64_t ChannelLength(Channels& io, int number, int* tolerated = nullptr);

// Writes `count` bytes at `offset` of a random channel's file without
// raising: no failure, or the failure with the file and the host's error.
// The channel stays open whatever happens, so that the caller can put the
// file back first.
Failure WriteRegion(Channels& io, int number, int64_t offset, const unsigned char* bytes,
                    size_t count);

// Cuts the file of a random channel to `length` bytes, as WriteRegion
// writes: no failure, or the failure; the channel stays open.
Failure CutRegionFile(Channels& io, int number, int64_t length);

// What WriteRegion would refuse before touching the file: 0 when the
// channel is a random one whose file can be written, else its condition.
int RegionWriteRefusal(Channels& io, int number);
// Raises the failure of a failed WriteRegion: a disk that is full closes
// the channel first. Returns the condition of a tolerated one.
int RaiseWriteFailure(Channels& io, int number, Failure failure);

// Opens the existing record file `path` (a board file that a probe has just
// found; it is never created) in RandomMode on the lowest free channel, and
// takes its length. `*number` is the channel, left unchanged when the open
// fails. Returns the length, or nullopt when a tolerated failure left it
// unknown: then the file's structure test is to fail, as the length could
// not be judged.
std::optional<int64_t> OpenBoardRecordFile(Channels& io, const std::string& path, int record_length,
                                           int* number);

// The most records of `record_size` bytes one table can hold.
int MaxTableRecords(size_t record_size);

// Sizes `table` to entries 1..n (index 0..n-1): the old contents are
// discarded first; 9 when n is below 1 or beyond the table's limit, 7 when
// the memory cannot be had.
template <typename Record>
void SizeRecordTable(std::vector<Record>& table, int64_t n) {
  table.clear();
  table.shrink_to_fit();
  if (n < 1 || n > MaxTableRecords(sizeof(Record))) RaiseUnrecoverable(kSubscriptOutOfRange);
  try {
    table.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    RaiseUnrecoverable(kOutOfMemory);
  }
}

}  // namespace kordelan

#endif  // RUNTIME_RECORDS_H_
