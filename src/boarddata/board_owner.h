// A root run on another user's board: before any board file is opened for
// writing, the run takes the ids of the board's owner, so that no link in
// the board can make it write where that user could not.
#ifndef BOARDDATA_BOARD_OWNER_H_
#define BOARDDATA_BOARD_OWNER_H_

#include <sys/types.h>

#include <optional>
#include <string>

#include "hostfs/host.h"

namespace kordelan {

struct BoardOwner {
  uid_t uid = 0;
  gid_t gid = 0;
};

// Where the board's owner is looked for, in order: the data directory's own
// entry as it is named (`named_data_directory`, a host path relative to
// `working_fd`, not followed when it is a link; empty when the directory is
// named the DOS way), the data directory itself (`directory_fd`, or -1) and
// the working directory (`working_fd`).
struct BoardOwnerPlaces {
  std::string named_data_directory;
  int directory_fd = -1;
  int working_fd = -1;
};

// The owner (and group) of the first of those places that root does not
// own; nullopt when root owns them all, or none can be had.
std::optional<BoardOwner> FindBoardOwner(Host& host, const BoardOwnerPlaces& places);

// Takes `owner`'s ids for good (its group, no supplementary groups, then its
// user): true iff every step succeeded.
bool TakeOwnerIds(const BoardOwner& owner);

}  // namespace kordelan

#endif  // BOARDDATA_BOARD_OWNER_H_
