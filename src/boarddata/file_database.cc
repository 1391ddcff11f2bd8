// Loading an area's file database with its structure check.
#include "boarddata/file_database.h"

#include <algorithm>
#include <cstdint>

#include "boarddata/live_database.h"
#include "runtime/records.h"
#include "runtime/text.h"

namespace kordelan {

namespace {

// Loads one area's database file into memory in a fixed order: close the previous channel, open
// the file, wait for the lock, settle the length, check it, then read the records. The outcome is
// a single int, in which a positive value is the number of records and the other values are the
// named constants. Until the lock is had, nothing about the file's size is judged.
constexpr char kBell[] = "\a";
constexpr char kStructure[] =
    "ERROR - Structure for {} seems to be modified and/or incompatible!\r\n";
constexpr char kReading[] = "Reading {}... ";
constexpr char kUnreadable[] = "ERROR - Unable to correctly read {}!\r\n";

}  // namespace

int LoadDatabase(RunContext& run, const std::string& data_directory, const std::string& name,
                 FileDatabase& database, int lock_wait_seconds) {
  // Taken once and handed to both waits below, so they share one time limit instead of getting one
  // each.
  const LockDeadline deadline = LockDeadlineIn(lock_wait_seconds);
  const std::string database_name = name + kDatabaseExtension;
  run.store.HoldText(HeldText::DatabaseName, database_name);
  CloseChannel(run.io, database.database_channel);
  database.database_channel = 0;

  database.path = JoinText({data_directory, database_name});
  std::optional<int64_t> length =
      OpenBoardRecordFile(run.io, database.path, kFileRecordSize, &database.database_channel);
  if (length) {
    // Nothing is judged before the board has let the file go.
    if (LockDatabaseFile(run, database.database_channel, deadline) == DatabaseLock::InUse) {
      PrintMessage(run, InUseLine(database_name));
      return kDatabaseInUse;
    }
    // The length found at opening predates the lock, so it is replaced before the check.
    length = SettledDatabaseLength(run, database.database_channel, deadline);
    database.length = *length;
  }
  // With records of 144 bytes, 432 passes and 400 is refused.
  if (!length || *length % kFileRecordSize != 0) {
    PrintMessage(run, kBell);
    PrintMessage(run, FillIn(kStructure, {database_name}));
    return kDatabaseRejected;
  }
  int64_t count = *length / kFileRecordSize - kDatabaseHeaderRecords;
  // An empty file passes the check above and gives -1, the same value as kNoFileRecords; the loop
  // then reads nothing.
  database.file_count = static_cast<int>(std::clamp<int64_t>(count, -1, INT32_MAX));
  if (count == 0) {
    database.file_table.clear();  // none of the previous area's records stay as this one's
    return kNoFileRecords;
  }
  SizeRecordTable(database.file_table, count);

  PrintMessage(run, FillIn(kReading, {database_name}));
  for (int k = 1; k <= database.file_count; ++k) {
    // Records count from 1 with the header first, while the table counts from 0.
    if (ReadRecord(run.io, database.database_channel, k + kDatabaseHeaderRecords,
                   database.file_table[k - 1].data(), kFileRecordSize) != 0) {
      PrintMessage(run, kCrLf);
      PrintMessage(run, kBell);
      PrintMessage(run, FillIn(kUnreadable, {database_name}));
      return kDatabaseRejected;
    }
  }
  return database.file_count;
}

}  // namespace kordelan
