// Refreshing the size field of each file record from the file it names, in
// the directory the run works in: the lookups, which only read.
#ifndef MAINTENANCE_SIZE_UPDATE_H_
#define MAINTENANCE_SIZE_UPDATE_H_

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "boarddata/board_records.h"
#include "hostfs/host_names.h"
#include "runtime/run_context.h"

namespace kordelan {

// The name a record's file is looked up under: the first 8 bytes of the
// stored name and its last 4, each without trailing blanks.
std::string SizeLookupName(const std::string& file_name);
// The same name's two pieces, as views of `file_name`.
struct LookupNamePieces {
  std::string_view base;
  std::string_view extension;
};
LookupNamePieces SizeLookupPieces(std::string_view file_name);

// The lookup name of `record`, when it is one a lookup opens a file for;
// else "" (no text, empty, or reaching outside the working directory).
std::string OpenableLookupName(const FileRecord& record);

// The names, in capitals, that a directory entry's name in capitals must be
// for the size update to find the file of `record` in it: none for a record
// whose file is never looked up (its name has no end, is empty, or reaches
// outside the directory) or whose lookup name the DOS rules refuse.
std::vector<std::string> SizeLookupEntries(RunContext& run, const FileRecord& record);

// The directory the lookups of `records` look in (each name put behind
// `prefix`), when it is one whose lookups can be guessed ahead.
std::optional<HostNames::AheadDirectory> LookupDirectoryOf(RunContext& run,
                                                           const std::vector<FileRecord>& records,
                                                           const std::string& prefix);

// What the lookups found, record by record.
struct SizeLookups {
  // For each record looked up, in order, its file's length (at most
  // 2,147,483,647), or none when the file was not found.
  std::vector<std::optional<int32_t>> sizes;
  // When the lookups were asked for times, for each record looked up its
  // file's modification time, from the fstat of the lookup's own open (none
  // when the file was not found, or is a device); else empty.
  std::vector<std::optional<time_t>> modified;
  // The failure that ended the run at the record after the last one
  // looked up, which the caller raises once the records before it are
  // written; none when every record was looked up.
  Failure failure;
  // The records, in order, whose file could not be read, or not be looked
  // for in a directory that cannot be listed: they keep their sizes (when
  // the lookups were asked to go on past them).
  std::vector<size_t> unreadable;
  // The records, in order, whose name finds a directory or another entry
  // that is no regular file, when the lookups go on past them: not found,
  // but not gone either.
  std::vector<size_t> not_files;
  // The records, in order, whose file was not found for another reason than
  // its absence (a refusal of the host to open it, say): they may be there.
  std::vector<size_t> uncertain;
};

// Looks up the file of each of `records` in order, reading only, and stops
// at the first failure that ends the run. Each lookup name is put behind
// `prefix` (the directory of the area's files; "" for the working directory).
// With `threads` above 1, the files found in the listing are opened ahead on
// that many threads; the lookups still take them one by one in record order,
// so that every outcome, and the failure that stops them, is as with one.
// With `past_unreadable`, a file that the host refuses to open, or to look
// for in a directory it refuses to list, keeps its record's size and the
// lookups go on. With `past_non_files`, so does a name that finds a
// directory or another entry that is no regular file (which `not_files`
// then lists). With `with_times`, each file's modification time is taken
// too.
SizeLookups LookUpSizes(RunContext& run, const std::vector<FileRecord>& records,
                        const std::string& prefix, int threads = 1, bool past_unreadable = false,
                        bool past_non_files = false, bool with_times = false);

}  // namespace kordelan

#endif  // MAINTENANCE_SIZE_UPDATE_H_
