// What adding an area's orphans needs to know of the other areas, read once
// before the first area (--add-orphans): which area comes first among those
// that share a directory, the names the records of each shared directory's
// areas give, and which area names each file name, so that a file one area
// takes is noted when another area's record names it too.
#ifndef RUN_UPLOAD_INDEX_H_
#define RUN_UPLOAD_INDEX_H_

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kordelan {

struct RunState;

struct UploadIndex {
  using Identity = std::pair<dev_t, ino_t>;
  // For each directory two or more areas have, the first of them (from 1)
  // and the entry names, in capitals, their records give.
  std::map<Identity, int> first_area;
  std::map<Identity, std::set<std::string>> shared_names;
  std::map<int, Identity> directory_of;  // each area's directory, when it could be had
  // (hash of an entry name in capitals, the area from 1) for every record of
  // the board, in order: which areas name which names.
  std::vector<std::pair<uint64_t, int>> named_in;
};

// Reads every area's directory identity and its .DIR's record names. Reads
// only, without the board's lock: a record the board adds meanwhile is
// seen by its own area's run. Prints nothing.
UploadIndex ReadUploadIndex(RunState& run);

// The first area other than `area_index` whose records name `entry_name`
// (in capitals), or 0.
int OtherAreaNaming(const UploadIndex& index, const std::string& entry_name, int area_index);

// The hash of an entry name in the index.
uint64_t EntryNameHash(const std::string& entry_name);

}  // namespace kordelan

#endif  // RUN_UPLOAD_INDEX_H_
