// The file database of an area: NAME.DIR in the data directory, a header
// record and then one 144-byte record per file.
#ifndef BOARDDATA_FILE_DATABASE_H_
#define BOARDDATA_FILE_DATABASE_H_

#include <string>

#include <vector>

#include "boarddata/board_records.h"
#include "common/run_context.h"

namespace kordelan {

constexpr char kDatabaseExtension[] = ".DIR";
constexpr int kNoFileRecords = -1;
constexpr int kDatabaseRejected = 0;

// The loaded database of the area being processed.
struct FileDatabase {
  std::vector<FileRecord> file_table;
  int file_count = 0;
  int database_channel = 0;
  std::string path;  // the name it is opened by: the data directory's text + NAME.DIR
};

// Loads NAME.DIR of area `name` in `data_directory` into `file_table`: the number of file
// records (1 or more), kNoFileRecords for a file of its header alone, or
// kDatabaseRejected after printing why. `database_channel` stays open on
// every return; the previous area's is closed first.
int LoadDatabase(RunContext& run, const std::string& data_directory, const std::string& name,
                 FileDatabase& database);

}  // namespace kordelan

#endif  // BOARDDATA_FILE_DATABASE_H_
