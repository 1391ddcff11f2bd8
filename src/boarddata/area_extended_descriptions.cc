// An area's .ext found beside its .DIR and read in one go: the exact
// spelling the board opens wins over any other spelling of the same name.
#include "boarddata/area_extended_descriptions.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "boarddata/extended_description_format.h"
#include "hostfs/conditions.h"
#include "hostfs/host_transfer.h"

namespace kordelan {

namespace {

// A .ext of a board holds at most 32,767 entries of about a kilobyte; a
// longer file is read only this far, its reading ending where it is cut.
constexpr int64_t kMostExtendedBytesRead = 32 << 20;
constexpr int kExactOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Opens `spelled` in the directory that holds the file of `path`, under
// that very name: the descriptor, -ENOENT when no entry has it (or the
// directory cannot be opened to look), or another negated host error.
int OpenExactSpelling(RunContext& run, const ExpandedPath& path, const std::string& spelled) {
  int directory = -1;
  if (run.names.OpenDirectoryOf(path, &directory)) return -ENOENT;
  const int fd = RetryInterrupted(
      [&] { return run.host->OpenAt(directory, spelled.c_str(), kExactOpenFlags, 0); });
  run.host->Close(directory);  // only read: its close result tells nothing
  return fd;
}

// Opens the area's .ext for reading into `opened`: 0, kFileNotFound when
// there is none, or the condition that refuses it.
Failure OpenExtendedDescriptions(RunContext& run, const ExpandedPath& path,
                                 const std::string& spelled, OpenedFile* opened) {
  const int fd = OpenExactSpelling(run, path, spelled);
  if (fd == -ENOENT) return run.names.OpenFile(path, OpenPurpose::Read, opened);
  if (fd < 0) return HostFailure(-fd, HostStep::Open, "open", kFileNotFound);
  struct stat info;
  const int stated = run.host->FStat(fd, &info);
  if (stated != 0 || !S_ISREG(info.st_mode)) {
    run.host->Close(fd);
    if (stated != 0) return HostFailure(-stated, HostStep::Open, "fstat", kFileNotFound);
    Failure refusal(kPathFileAccessError);
    refusal.reason = kNotRegularFile;
    return refusal;
  }
  opened->fd = fd;
  opened->length = info.st_size;
  return Failure();
}

}  // namespace

std::string ExtendedDescriptionsFileName(const AreaRecord& area) {
  return AreaDirName(area) + kExtendedDescriptionsExtension;
}

ExtendedDescriptions ReadAreaExtendedDescriptions(RunContext& run, const BoardData& board,
                                                  const AreaRecord& area) {
  const std::string spelled = ExtendedDescriptionsFileName(area);
  const std::string shown = board.data_directory + spelled;
  ExpandedPath path;
  if (run.names.ExpandPath(board.data_path + spelled, &path)) return {};
  OpenedFile opened;
  if (Failure failure = OpenExtendedDescriptions(run, path, spelled, &opened)) {
    if (failure.condition == kFileNotFound) return {};
    RaiseUnrecoverable(WithPath(failure, shown));
  }
  std::string bytes(static_cast<size_t>(std::min(opened.length, kMostExtendedBytesRead)), '\0');
  size_t got = 0;
  const int error = ReadAllAt(*run.host, opened.fd, bytes.data(), bytes.size(), 0, &got);
  run.host->Close(opened.fd);  // only read: its close result tells nothing
  if (error != 0) {
    RaiseUnrecoverable(WithPath(HostFailure(error, HostStep::Transfer, "read"), shown));
  }
  bytes.resize(got);  // a file cut short meanwhile ends the reading early
  return DecodeExtendedDescriptions(bytes);
}

}  // namespace kordelan
