// The file database of an area: NAME.DIR in the data directory, a header
// record and then one 144-byte record per file.
#ifndef BOARDDATA_FILE_DATABASE_H_
#define BOARDDATA_FILE_DATABASE_H_

#include <string>

#include <vector>

#include "boarddata/board_records.h"
#include "runtime/run_context.h"

namespace kordelan {

constexpr char kDatabaseExtension[] = ".DIR";
constexpr int kNoFileRecords = -1;
constexpr int kDatabaseRejected = 0;
constexpr int kDatabaseInUse = -2;  // the board held its lock throughout the wait

// How long an area waits for the board to let its .DIR go; 0 for one try.
constexpr int kDefaultLockWaitSeconds = 30;

// The loaded database of the area being processed.
struct FileDatabase {
  std::vector<FileRecord> file_table;
  int file_count = 0;
  int database_channel = 0;
  std::string path;    // the name it is opened by: the data directory's text + NAME.DIR
  int64_t length = 0;  // the file's length when its records were read
};

// Loads NAME.DIR of area `name` in `data_directory` into `file_table`, under
// the board's lock on the file, waited for up to `lock_wait_seconds`: the
// number of file records (1 or more), kNoFileRecords for a file of its header
// alone, or kDatabaseRejected or kDatabaseInUse after printing why. `database_channel` stays open
// on every return, holding the lock once it was had; the previous area's is closed first.
int LoadDatabase(RunContext& run, const std::string& data_directory, const std::string& name,
                 FileDatabase& database, int lock_wait_seconds = kDefaultLockWaitSeconds);

}  // namespace kordelan

#endif  // BOARDDATA_FILE_DATABASE_H_
