// An area's own directory, where its files are looked up when the run is
// asked to (--area-paths): bytes 50 to 130 of its DIRS.DAT record, text up
// to the first NUL. A path holding "\" or beginning with a drive is a DOS
// name; any other is a host path.
#ifndef BOARDDATA_AREA_DIRECTORY_H_
#define BOARDDATA_AREA_DIRECTORY_H_

#include <optional>
#include <string>

#include "boarddata/board_paths.h"
#include "boarddata/board_records.h"
#include "hostfs/directory_files.h"
#include "runtime/run_context.h"

namespace kordelan {

struct AreaDirectory {
  bool usable = false;
  // Not usable because the host refused to read it (it exists), rather
  // than because it is not there.
  bool unreadable = false;
  // Usable, but its listing could not be read: only files spelt exactly as
  // their records name them are found (a directory of mode 111).
  bool listing_unread = false;
  // What each lookup name is put behind: "" (the working directory), the DOS
  // path with its separator, or the area anchor drive of a host path.
  std::string prefix;
  std::string shown;         // the path as the record holds it, for the console
  std::string shown_prefix;  // with its separator, as lookups are shown in lists
  int fd = -1;               // the host directory behind the area anchor drive, while open
};

// Finds the directory of `area` and makes sure it can be listed; an area
// whose path has no NUL, or names no directory that can be listed, is not
// usable. A relative host path (an empty one too) is taken against `root`
// when it is given. Prints nothing.
AreaDirectory OpenAreaDirectory(RunContext& run, const AreaRecord& area,
                                const std::string& root = "");

// The host directory the area's path names, when it is a host path (taken
// against `root` as OpenAreaDirectory takes it) that can be opened; none for
// a DOS path, an empty one, or one without its end. Lists nothing.
std::optional<FileIdentity> IdentifyAreaDirectory(RunContext& run, const AreaRecord& area,
                                                  const std::string& root = "");

// Lists the regular files of the usable `directory` (opening and closing it
// again when it is not held open): true iff it could be listed whole.
// Prints nothing and raises nothing.
bool ListAreaFiles(RunContext& run, const AreaDirectory& directory, DirectoryFiles* files);

// Opens the usable `directory` for reading its files: a descriptor of its
// own, which the caller closes, or -1 when it cannot be had. Prints nothing.
int OpenAreaFiles(RunContext& run, const AreaDirectory& directory);

// True iff another area of `board` than the one at `area_index` (from 1)
// holds the same path, so that its directory's listing is worth keeping.
bool AreaPathIsShared(const BoardData& board, int area_index);

// Drops the cached listing of the area's own directory (a host path's, open
// while its area is updated), when no other area needs it.
void DropAreaListing(RunContext& run, const AreaDirectory& directory);

// Gives the directory back at the end of its area.
void CloseAreaDirectory(RunContext& run, AreaDirectory* directory);

}  // namespace kordelan

#endif  // BOARDDATA_AREA_DIRECTORY_H_
