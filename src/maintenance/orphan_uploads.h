// The files of an area's directory that become new records of the area
// (--add-orphans): those no record names, whose names a record can hold,
// that have settled, as many as the area has room for; and the records
// made for them, each inserted before the others as the board's own upload
// inserts it.
#ifndef MAINTENANCE_ORPHAN_UPLOADS_H_
#define MAINTENANCE_ORPHAN_UPLOADS_H_

#include <cstddef>
#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "boarddata/board_records.h"
#include "hostfs/directory_files.h"
#include "runtime/run_context.h"

namespace kordelan {

// An area takes no more records than this, whatever the board says.
constexpr size_t kMostAreaRecords = 910;

struct UploadRules {
  time_t now = 0;
  int settle_minutes = 0;  // files changed since now less this many minutes wait
  // The board looks files up by their names in small letters (a WWIV 5
  // board): a file whose name holds a capital is never served.
  bool small_letters_only = false;
  size_t capacity = kMostAreaRecords;  // the most records the area holds
  std::string uploader;                // as the records store it, cut by the record
  int threads = 1;                     // the files described at once
};

// A file that gets a record, with the record made for it.
struct AddedUpload {
  std::string host_name;
  FileRecord record{};
  std::string extended;  // its extended description, "" for none
  std::string note;      // why its description is empty, or "" (one line's text)
};

// A file of the directory that no record names and that gets none.
struct SkippedUpload {
  std::string host_name;
  std::string reason;  // the line's text, filled in
};

struct UploadChoice {
  std::vector<AddedUpload> added;  // in the order they were added: the last is first now
  std::vector<SkippedUpload> skipped;
};

// True iff a file of this name is never added: a list of the directory's
// files or descriptions, or a hidden file.
bool IsNeverUploaded(const std::string& host_name);

// What a file's description is made of.
struct FileDescription {
  std::string description;
  std::string extended;
  std::string note;  // why there is none, or ""
};
// Describes the file `host_name`, open for reading on the descriptor; it
// may be called on several threads at once.
using DescribeUpload = std::function<FileDescription(int fd, const std::string& host_name)>;

// Chooses the uploads among the `files` of the directory open on `dir_fd`
// that none of the `named` entry names (in capitals) give, when the area
// holds `records` records now, and makes their records, describing each
// file as `describe` says. Reads only; prints nothing.
UploadChoice ChooseUploads(RunContext& run, int dir_fd, const DirectoryFiles& files,
                           const std::set<std::string>& named, size_t records,
                           const UploadRules& rules, const DescribeUpload& describe);

}  // namespace kordelan

#endif  // MAINTENANCE_ORPHAN_UPLOADS_H_
