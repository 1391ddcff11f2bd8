// Condition numbers: which are tolerated, their texts, and the table that maps
// a host error and the step it was met at onto them.
#include "hostfs/conditions.h"

#include <cerrno>
#include <utility>

namespace kordelan {

namespace {

constexpr int kModeFallback = -1;  // the mode of the open decides

struct HostErrorRow {
  int host_error;
  int on_open;
  int on_create;
  int on_transfer;
};

// Per host error, the condition it means at an open, a create and a transfer;
// kModeFallback leaves it to the open's mode. An error without a row is
// kOtherHostError.
// clang-format off
constexpr HostErrorRow kHostErrors[] = {
    {ENOENT, kPathNotFound, kPathNotFound, kDeviceIoError},                       // a name on the way is missing
    {ENOTDIR, kPathNotFound, kPathNotFound, kDeviceIoError},                      // one on the way is no directory
    {ELOOP, kPathNotFound, kPathNotFound, kDeviceIoError},                        // links on the way never end
    {EISDIR, kPathFileAccessError, kPathFileAccessError, kDeviceIoError},         // a directory is no file
    {ENXIO, kPathFileAccessError, kPathFileAccessError, kDeviceIoError},          // a FIFO without a reader
    {ENODEV, kPathFileAccessError, kPathFileAccessError, kDeviceIoError},         // a device without its unit
    {EACCES, kPathFileAccessError, kPathFileAccessError, kPathFileAccessError},   // access refused
    {EPERM, kPathFileAccessError, kPathFileAccessError, kPathFileAccessError},    // not permitted
    {EBADF, kModeFallback, kModeFallback, kPathFileAccessError},                  // not open for this transfer
    {EROFS, kPermissionDenied, kPermissionDenied, kPermissionDenied},             // a write-protected medium
    {ETXTBSY, kPermissionDenied, kPermissionDenied, kPermissionDenied},           // a running program's file
    {EBUSY, kPermissionDenied, kPermissionDenied, kPermissionDenied},             // held by another process
    {EAGAIN, kPermissionDenied, kPermissionDenied, kPermissionDenied},            // locked by another process
    {ENOSPC, kModeFallback, kTooManyFiles, kDiskFull},                            // the disk is full
    {EDQUOT, kModeFallback, kTooManyFiles, kDiskFull},                            // the quota is used up
    {EFBIG, kModeFallback, kModeFallback, kDiskFull},                             // the file would outgrow its limit
    {EIO, kDeviceIoError, kDeviceIoError, kDeviceIoError},                        // the device failed
    {ENOMEM, kOutOfMemory, kOutOfMemory, kOutOfMemory},                           // the host has no memory left
};
// clang-format on
constexpr HostErrorRow kOtherHostError = {0, kModeFallback, kModeFallback,
                                          kDeviceIoError};  // any other

const HostErrorRow& RowOf(int host_error) {
  for (const HostErrorRow& row : kHostErrors) {
    if (row.host_error == host_error) return row;
  }
  return kOtherHostError;
}

}  // namespace

bool IsTolerated(int condition) {
  switch (condition) {
    case kDeviceFault:
    case kBadFileNameOrNumber:
    case kFileNotFound:
    case kDeviceUnavailable:
    case kPathNotFound: return true;
    default: return false;
  }
}

std::string ConditionText(int condition) {
  switch (condition) {
    case kIllegalFunctionCall: return "Illegal function call";
    case kOutOfMemory: return "Out of memory";
    case kSubscriptOutOfRange: return "Subscript out of range";
    case kOutOfStringSpace: return "Out of string space";
    case kDeviceTimeout: return "Device timeout";
    case kDeviceFault: return "Device fault";
    case kOutOfPaper: return "Out of paper";
    case kBadFileNameOrNumber: return "Bad file name or number";
    case kFileNotFound: return "File not found";
    case kBadFileMode: return "Bad file mode";
    case kFileAlreadyOpen: return "File already open";
    case kDeviceIoError: return "Device I/O error";
    case kBadRecordLength: return "Bad record length";
    case kDiskFull: return "Disk full";
    case kInputPastEndOfFile: return "Input past end of file";
    case kBadRecordNumber: return "Bad record number";
    case kBadFileName: return "Bad file name";
    case kTooManyFiles: return "Too many files";
    case kDeviceUnavailable: return "Device unavailable";
    case kPermissionDenied: return "Permission denied";
    case kDiskNotReady: return "Disk not ready";
    case kDiskMediaError: return "Disk-media error";
    case kPathFileAccessError: return "Path/File access error";
    case kPathNotFound: return "Path not found";
    default: return "Unprintable error";
  }
}

int ConditionForHostError(int host_error, HostStep step, int mode_fallback) {
  const HostErrorRow& row = RowOf(host_error);
  int condition = step == HostStep::Open     ? row.on_open
                  : step == HostStep::Create ? row.on_create
                                             : row.on_transfer;
  return condition == kModeFallback ? mode_fallback : condition;
}

Failure HostFailure(int host_error, HostStep step, const char* call, int mode_fallback) {
  Failure failure(ConditionForHostError(host_error, step, mode_fallback));
  failure.host_error = host_error;
  failure.call = call;
  return failure;
}

Failure WithPath(Failure failure, const std::string& path) {
  if (failure.path.empty()) failure.path = path;
  return failure;
}

int Raise(Failure failure) {
  if (IsTolerated(failure.condition)) return failure.condition;
  throw RunEnded{std::move(failure)};
}

void RaiseUnrecoverable(Failure failure) { throw RunEnded{std::move(failure)}; }

}  // namespace kordelan
