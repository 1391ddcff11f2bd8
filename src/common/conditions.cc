// Condition numbers: which are tolerated, their texts, and host errors mapped
// onto them for reads and writes on open files.
#include "common/conditions.h"

#include <cerrno>

namespace kordelan {

bool IsTolerated(int condition) {
  switch (condition) {
    case kDeviceFault:
    case kBadFileNameOrNumber:
    case kFileNotFound:
    case kDeviceUnavailable:
    case kPathNotFound:
      return true;
    default:
      return false;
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

int ConditionForTransferError(int host_error) {
  switch (host_error) {
    case EBADF:
    case EACCES:
    case EPERM:
      return kPathFileAccessError;
    case EROFS:
    case ETXTBSY:
    case EBUSY:
    case EAGAIN:
      return kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case ENOMEM:
      return kOutOfMemory;
    default:
      return kDeviceIoError;
  }
}

void RaiseUnrecoverable(int condition) { throw RunEnded{condition}; }

}  // namespace kordelan
