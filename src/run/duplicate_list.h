// The list of --duplicates, once every area is done: the lookup names that
// records of two or more areas give, and the files of two or more area
// directories whose bytes are equal; as lines or as one JSON document.
#ifndef RUN_DUPLICATE_LIST_H_
#define RUN_DUPLICATE_LIST_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "boarddata/board_paths.h"
#include "maintenance/duplicate_scan.h"
#include "runtime/progress_line.h"
#include "runtime/run_context.h"

namespace kordelan {

// A file of a scanned area's directory: the area (an index into the
// scan's areas) and the entry's name.
struct DuplicatePlace {
  uint32_t area = 0;
  std::string name;
};

struct SameNameGroup {
  std::string name;             // the lookup name, in capitals
  std::vector<uint32_t> areas;  // two or more, in the order they were scanned
};

struct SameContentGroup {
  int64_t length = 0;
  std::vector<DuplicatePlace> files;  // in two or more directories
};

struct DuplicateFindings {
  std::vector<SameNameGroup> names;
  std::vector<SameContentGroup> contents;
  // Files whose length another directory's file shares, but which
  // vanished, changed or could not be read: in no group.
  std::vector<DuplicatePlace> left_out;
};

// Finds the groups of the scan (its names sorted in place). Each directory
// with a file to compare is opened again from its area's record in `board`
// and must be the directory listed; the files are hashed on `threads`
// threads, shown on `progress` when it is given. Prints nothing.
DuplicateFindings FindDuplicates(RunContext& run, DuplicateScan* scan, const BoardData& board,
                                 int threads, ProgressLine* progress);

// The list's lines, without line ends.
std::vector<std::string> DuplicateListLines(const DuplicateScan& scan,
                                            const DuplicateFindings& found);

// The list as one JSON document, in UTF-8, without a line end.
std::string DuplicateListJson(const DuplicateScan& scan, const DuplicateFindings& found);

// Finds and writes the list, as text or `json`, to the host file
// `host_path` or to the console: false when its file could not be opened
// (one console line says so).
bool WriteDuplicateList(RunContext& run, DuplicateScan* scan, const BoardData& board, int threads,
                        ProgressLine* progress, bool json,
                        const std::optional<std::string>& host_path);

}  // namespace kordelan

#endif  // RUN_DUPLICATE_LIST_H_
