// Finding who owns the board and becoming that user: the places are asked
// in order, a link at the data directory's name counting as its maker's.
#include "boarddata/board_owner.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hostfs/host_transfer.h"

namespace kordelan {

namespace {

constexpr uid_t kRoot = 0;

// `path` without the separators it ends with, which would follow a link.
std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::optional<BoardOwner> OwnerOf(const struct stat& info) {
  if (info.st_uid == kRoot) return std::nullopt;
  return BoardOwner{info.st_uid, info.st_gid};
}

}  // namespace

std::optional<BoardOwner> FindBoardOwner(Host& host, const BoardOwnerPlaces& places) {
  struct stat info;
  if (!places.named_data_directory.empty() && places.working_fd >= 0) {
    const std::string named = WithoutTrailingSeparators(places.named_data_directory);
    if (RetryInterrupted([&] {
          return host.FStatAt(places.working_fd, named.c_str(), &info, AT_SYMLINK_NOFOLLOW);
        }) == 0) {
      if (std::optional<BoardOwner> owner = OwnerOf(info)) return owner;
    }
  }
  for (int fd : {places.directory_fd, places.working_fd}) {
    if (fd < 0 || RetryInterrupted([&] { return host.FStat(fd, &info); }) != 0) continue;
    if (std::optional<BoardOwner> owner = OwnerOf(info)) return owner;
  }
  return std::nullopt;
}

bool TakeOwnerIds(const BoardOwner& owner) {
  return ::setgroups(0, nullptr) == 0 && ::setresgid(owner.gid, owner.gid, owner.gid) == 0 &&
         ::setresuid(owner.uid, owner.uid, owner.uid) == 0;
}

}  // namespace kordelan
