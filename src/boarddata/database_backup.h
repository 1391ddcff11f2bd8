// A backup of each .DIR that a run rewrites (--backup): before the run's
// first write to the file, its bytes as they are reach NAME.BAK beside it, a
// whole file on the medium, replacing the backup an earlier run left. Copied
// back, it undoes that run for the area.
#ifndef BOARDDATA_DATABASE_BACKUP_H_
#define BOARDDATA_DATABASE_BACKUP_H_

#include <string>
#include <vector>

#include "boarddata/file_database.h"
#include "hostfs/host_peek.h"
#include "runtime/run_context.h"

namespace kordelan {

// The extensions of a .DIR's backup and of the temporary it is made under,
// as the DOS names of the board spell them.
constexpr char kBackupExtension[] = ".BAK";
constexpr char kTemporaryBackupExtension[] = ".$$$";
// The same for a board file beside it that has no records (an .ext).
constexpr char kSmallFileBackupExtension[] = ".EBK";
constexpr char kTemporarySmallFileBackupExtension[] = ".E$$";

// The .DIR files this run has backed up: a file met again (an area named
// twice) keeps the backup of its bytes from before the run.
struct DatabaseBackups {
  std::vector<FileIdentity> backed_up;
};

// The host name of the backup of the .DIR whose host name is `database_name`
// (which ends in ".DIR" in any case): its extension replaced by BAK, each
// letter in the case of the one it replaces ("sysop.dir" -> "sysop.bak").
std::string BackupName(const std::string& database_name);

// The host name the backup of `database_name` is written under before it
// takes the backup's place ("sysop.$$$").
std::string TemporaryBackupName(const std::string& database_name);

// The backup of the board file `file_name` ("sysop.ext" -> "sysop.ebk"),
// and its temporary ("sysop.e$$"), as BackupName spells them.
std::string SmallFileBackupName(const std::string& file_name);
std::string TemporarySmallFileBackupName(const std::string& file_name);

// Copies `bytes`, what the board file `file_name` (open on `fd`) of the
// directory open on `directory_fd` (named `directory_name` by the run,
// with its separator) holds, to its backup there, as BackUpDatabase does,
// unless `backups` holds that host file already.
void BackUpSmallFile(RunContext& run, DatabaseBackups& backups, int directory_fd,
                     const std::string& directory_name, const std::string& file_name, int fd,
                     const std::string& bytes);

// Copies every byte of the loaded `database`'s .DIR (open on its channel) to
// its backup in the same directory, unless `backups` holds that host file
// already or the channel cannot be written. The copy is made under the
// temporary name, flushed, renamed over the old backup and the directory
// flushed, all before this returns. A failure prints a line naming the
// backup and ends the run with the condition of the host's error: the .DIR
// is then untouched, the old backup or the new whole one is in place, and
// the temporary is gone.
void BackUpDatabase(RunContext& run, DatabaseBackups& backups, const FileDatabase& database);

}  // namespace kordelan

#endif  // BOARDDATA_DATABASE_BACKUP_H_
