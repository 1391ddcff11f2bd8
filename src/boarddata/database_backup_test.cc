// The names of a .DIR's backup and of its temporary: the .DIR's own host
// name with another extension, each letter in the case it replaces.
#include "boarddata/database_backup.h"

#include <gtest/gtest.h>

namespace kordelan {
namespace {

TEST(DatabaseBackupTest, NamesKeepTheCaseOfEachLetterTheyReplace) {
  struct {
    const char* name;
    const char* database;
    const char* backup;
    const char* temporary;
  } cases[] = {
      {"capitals", "SYSOP.DIR", "SYSOP.BAK", "SYSOP.$$$"},
      {"small letters", "sysop.dir", "sysop.bak", "sysop.$$$"},
      {"mixed", "Files.Dir", "Files.Bak", "Files.$$$"},
      {"each letter its own", "a.dIr", "a.bAk", "a.$$$"},
      {"a name of eight", "GENERAL1.DIR", "GENERAL1.BAK", "GENERAL1.$$$"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BackupName(c.database), c.backup) << c.name;
    EXPECT_EQ(TemporaryBackupName(c.database), c.temporary) << c.name;
  }
}

}  // namespace
}  // namespace kordelan
