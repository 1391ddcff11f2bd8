// Where a file that an output path names is, or would be made: the directory
// it is in, with the directories above it, and its name as a case-blind
// lookup compares names. It only looks: nothing is made or held open.
#ifndef HOSTFS_OUTPUT_PLACE_H_
#define HOSTFS_OUTPUT_PLACE_H_

#include <optional>
#include <string>
#include <vector>

#include "hostfs/host.h"
#include "hostfs/host_names.h"
#include "hostfs/host_peek.h"

namespace kordelan {

struct OutputPlace {
  FileIdentity directory;            // the directory its entry is (or would be) in
  std::vector<FileIdentity> above;   // the directories above that one, nearest first
  std::string folded_name;           // its name in that directory, in capitals
  std::optional<FileIdentity> file;  // the existing file it names, a link followed
};

// Two places that a case-blind lookup takes for one entry: the same
// directory and the same name in capitals.
bool IsSameEntry(const OutputPlace& a, const OutputPlace& b);

// The place of the host path `host_path`, taken as written (absolute, or
// relative to the working directory); none when its directory cannot be
// opened, in which case no file can be made there either.
std::optional<OutputPlace> PlaceOfHostPath(Host& host, HostNames& names,
                                           const std::string& host_path);

// The place of the board name `name` as the board's lookup finds it (its
// directories matched without regard to case); none when it names no file
// or its directory cannot be found. Without `with_above`, the directories
// above it are left out.
std::optional<OutputPlace> PlaceOfBoardName(Host& host, HostNames& names, const std::string& name,
                                            bool with_above = true);

}  // namespace kordelan

#endif  // HOSTFS_OUTPUT_PLACE_H_
