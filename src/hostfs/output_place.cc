// Finding the place of an output path: its directory opened as the open of
// the output would reach it, identified by fstat, and walked up by "..".
#include "hostfs/output_place.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "hostfs/directory_handle.h"
#include "hostfs/dos_names.h"
#include "hostfs/host_transfer.h"

namespace kordelan {

namespace {

constexpr int kMostLevelsAbove = 64;  // deeper trees are not walked further
constexpr char kParent[] = "..";
constexpr char kHere[] = ".";
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

std::optional<FileIdentity> IdentityOf(Host& host, int fd) {
  struct stat info;
  if (RetryInterrupted([&] { return host.FStat(fd, &info); }) < 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

// Fills the place's directory and the directories above it from the
// directory open on `directory`, which is the caller's to close.
bool TakeDirectories(Host& host, int directory, OutputPlace* place, bool with_above = true) {
  std::optional<FileIdentity> here = IdentityOf(host, directory);
  if (!here) return false;
  place->directory = *here;
  if (!with_above) return true;
  DirectoryHandle walk(&host);
  walk.Borrow(directory);
  for (int level = 0; level < kMostLevelsAbove; ++level) {
    int up = RetryInterrupted([&] { return host.OpenAt(walk.fd(), kParent, kDirectoryFlags, 0); });
    if (up < 0) break;
    walk.Own(up);
    std::optional<FileIdentity> above = IdentityOf(host, up);
    if (!above || *above == *here) break;  // the root is its own parent
    place->above.push_back(*above);
    here = above;
  }
  return true;
}

}  // namespace

bool IsSameEntry(const OutputPlace& a, const OutputPlace& b) {
  return a.directory == b.directory && a.folded_name == b.folded_name;
}

std::optional<OutputPlace> PlaceOfHostPath(Host& host, HostNames& names,
                                           const std::string& host_path) {
  const size_t slash = host_path.find_last_of('/');
  std::string directory_path =
      slash == std::string::npos ? kHere : host_path.substr(0, slash == 0 ? 1 : slash);
  const std::string name = slash == std::string::npos ? host_path : host_path.substr(slash + 1);
  if (name.empty()) return std::nullopt;
  int fd = -1;
  if (names.OpenHostDirectory(directory_path, &fd)) return std::nullopt;
  OutputPlace place;
  const bool taken = TakeDirectories(host, fd, &place);
  host.Close(fd);  // only read: its close result tells nothing
  if (!taken) return std::nullopt;
  place.folded_name = DosCapitals(name);
  place.file = IdentifyHostFile(host, names, host_path);
  return place;
}

std::optional<OutputPlace> PlaceOfBoardName(Host& host, HostNames& names, const std::string& name,
                                            bool with_above) {
  ExpandedPath path;
  if (names.ExpandPath(name, &path) || !path.file) return std::nullopt;
  int fd = -1;
  if (names.OpenDirectoryOf(path, &fd)) return std::nullopt;
  OutputPlace place;
  const bool taken = TakeDirectories(host, fd, &place, with_above);
  host.Close(fd);  // only read: its close result tells nothing
  if (!taken) return std::nullopt;
  place.folded_name = DosCapitals(path.file->spelling);
  place.file = IdentifyFile(host, names, name);
  return place;
}

}  // namespace kordelan
