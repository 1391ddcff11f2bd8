// The numbered conditions that every failure of the run raises, their texts,
// and the one table from host error numbers to them.
#ifndef HOSTFS_CONDITIONS_H_
#define HOSTFS_CONDITIONS_H_

#include <string>

namespace kordelan {

// Condition numbers. Tolerated ones are marked (T): the run records them and
// goes on; every other one ends the run.
enum Condition : int {
  kNoCondition = 0,
  kIllegalFunctionCall = 5,   // bad count or start; field without NUL; joined text too long
  kOutOfMemory = 7,           // no room for a record table, a channel block or a table's slots
  kSubscriptOutOfRange = 9,   // a record table sized below 1 or beyond its limit
  kOutOfStringSpace = 14,     // the text store is full
  kDeviceTimeout = 24,        // a character device is not ready
  kDeviceFault = 25,          // (T) a device reports a write fault; the console cannot be written
  kOutOfPaper = 27,           // a printer is out of paper
  kBadFileNameOrNumber = 52,  // (T) an empty name; a channel number that is not open
  kFileNotFound = 53,         // (T) an input file that does not exist
  kBadFileMode = 54,          // a mode that does not suit the channel or device
  kFileAlreadyOpen = 55,      // a channel number, or an output path, already open
  kDeviceIoError = 57,        // a read or write failed in the device
  kBadRecordLength = 59,      // a record variable longer than the record length
  kDiskFull = 61,             // a write of which not all bytes could be stored
  kInputPastEndOfFile = 62,   // a line read with nothing left
  kBadRecordNumber = 63,      // a record number of 0 or less, or beyond 32 bits
  kBadFileName = 64,          // a name the DOS name rules refuse
  kTooManyFiles = 67,         // an output file that cannot be opened or created
  kDeviceUnavailable = 68,    // (T) no such drive or unit
  kPermissionDenied = 70,     // a file held by another process; a write-protected medium
  kDiskNotReady = 71,         // a disk drive that is not ready
  kDiskMediaError = 72,       // a medium that cannot be read
  kPathFileAccessError = 75,  // a directory, a refused access, a read-only file written
  kPathNotFound = 76,         // (T) a directory on the way does not exist
};

// True iff the run records `condition` and goes on instead of ending.
bool IsTolerated(int condition);

// The condition's text ("Disk full"); "Unprintable error" for an unknown number.
std::string ConditionText(int condition);

// Where a host error was met; the same error can mean another condition at
// each of them.
enum class HostStep {
  Open,      // walking to a file, looking it up, listing a directory, opening it
  Create,    // creating a missing file
  Transfer,  // a read, write, truncation, length or close on an open file
};

// The condition for host error `host_error` (an errno value) met at `step`.
// Errors that an open or a create leaves to the mode of the open give
// `mode_fallback`: kFileNotFound for reading, kTooManyFiles for writing,
// kPathFileAccessError for read-write. A
// transfer never falls back and needs none.
int ConditionForHostError(int host_error, HostStep step, int mode_fallback = kNoCondition);

// What refused an operation: the condition it raises and, when the host
// refused it, the host's error, the call that met it and the file.
struct Failure {
  Failure() = default;
  // A condition of the run's own rules, which no host call met.
  Failure(int condition) : condition(condition) {}  // NOLINT(google-explicit-constructor)
  int condition = kNoCondition;
  int host_error = 0;       // the errno; 0 when no host call refused
  const char* call = "";    // the host call that refused ("open", "write", ...)
  std::string path;         // the file as the run names it; empty when unknown
  const char* reason = "";  // the run's own reason when no host call refused, or ""
  explicit operator bool() const { return condition != kNoCondition; }
};

// The failure for host error `host_error` met by `call` at `step`, its
// condition as ConditionForHostError gives it.
Failure HostFailure(int host_error, HostStep step, const char* call,
                    int mode_fallback = kNoCondition);

// `failure` with its file: `path`, unless it already names one.
Failure WithPath(Failure failure, const std::string& path);

// The run's own reason for refusing a file that the host opened.
constexpr char kNotRegularFile[] = "not a regular file";

// Thrown to end the run: by Raise for an unrecoverable failure, and by the
// normal end of the run (condition 0). Caught only at the top of the run,
// which closes every channel.
struct RunEnded {
  Failure failure;
  // True for a failure of what the whole run shares (the journal, the
  // report, a file left in a state only the journal can mend): a run that
  // goes on past a failed area still ends on it.
  bool run_wide = false;
};

// The one place that decides what a failure does: a tolerated one returns
// its condition, for the caller to act on; every other ends the run.
int Raise(Failure failure);

// Ends the run with `failure`, tolerated or not. Never returns.
[[noreturn]] void RaiseUnrecoverable(Failure failure);

// Runs `step`; a failure that ends the run in it is the whole run's.
template <typename Step>
void AsRunFailure(Step&& step) {
  try {
    step();
  } catch (RunEnded& failure) {
    failure.run_wide = true;
    throw;
  }
}
}  // namespace kordelan

#endif  // HOSTFS_CONDITIONS_H_
