// The backup of a .DIR before its rewrite: the file's bytes are read whole,
// written to a temporary file beside it, flushed, and renamed over the old
// backup, whose directory is then flushed. Until the rename the old backup
// stands; whatever fails, the temporary is removed before the run ends.
#include "boarddata/database_backup.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <utility>

#include "hostfs/conditions.h"
#include "hostfs/directory_handle.h"
#include "hostfs/host_transfer.h"
#include "hostfs/stop_signals.h"
#include "runtime/text.h"

namespace kordelan {

namespace {

constexpr size_t kExtensionWidth = 3;  // the letters after the name's "."
constexpr int kTemporaryFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
constexpr mode_t kPermissionBits = 0777;
constexpr char kUnableToBackUp[] = "ERROR - Unable to write backup {}; {} is left as it was.\r\n";
constexpr char kNameSeparators[] = "\\/:";  // between a board name's directories and its file

// `name` with its last three letters replaced by those of `extension`
// (".BAK"), each in the case of the letter it replaces.
std::string WithExtension(const std::string& name, const char* dotted_extension) {
  const char* extension = dotted_extension + 1;
  std::string result = name;
  size_t start = result.size() < kExtensionWidth ? 0 : result.size() - kExtensionWidth;
  for (size_t i = 0; i < kExtensionWidth; ++i) {
    char c = extension[i];
    if (start + i >= result.size()) {
      result.push_back(c);
    } else {
      bool lower = std::islower(static_cast<unsigned char>(result[start + i])) != 0;
      result[start + i] =
          lower ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : c;
    }
  }
  return result;
}

// The file part of a board name: "sysop.DIR" of "DATA\sysop.DIR".
std::string FilePart(const std::string& name) {
  size_t separator = name.find_last_of(kNameSeparators);
  return separator == std::string::npos ? name : name.substr(separator + 1);
}

Failure TransferFailure(int host_error, const char* call) {
  return HostFailure(host_error, HostStep::Transfer, call);
}

// What one backup works with, and what a failure must clean up.
struct BackupWork {
  explicit BackupWork(Host* host) : directory(host) {}
  DirectoryHandle directory;   // the .DIR's directory
  std::string database_name;   // the .DIR's host name, once found (the run's name for it before)
  std::string directory_name;  // the .DIR's directory as the run names it, with its separator
  std::string backup_name;     // the backup's host name, and its temporary's
  std::string temporary_name;
  int temporary_fd = -1;
  bool temporary_made = false;  // the temporary file exists under its name
};

// Reads every byte of the file open on `fd`, `length` long, into `bytes`: 0
// or the condition.
Failure ReadDatabase(Host& host, int fd, int64_t length, std::string* bytes) {
  bytes->assign(static_cast<size_t>(length), '\0');
  size_t got = 0;
  if (int error = ReadAllAt(host, fd, bytes->data(), bytes->size(), 0, &got)) {
    return TransferFailure(error, "pread");
  }
  bytes->resize(got);
  return {};
}

// Finds the entry of the .DIR `file` in the open directory: the name in any
// case whose host file is `file` itself. 0, or the condition.
Failure FindHostName(Host& host, const struct stat& file, BackupWork* work) {
  const int fd = work->directory.fd();
  std::vector<std::string> names;
  int error = -RetryInterrupted([&] { return host.ReadDirectory(fd, &names, nullptr); });
  if (error != 0) return HostFailure(error, HostStep::Open, "getdents64", kPathFileAccessError);
  const std::string wanted = UpperText(work->database_name);
  for (const std::string& name : names) {
    if (UpperText(name) != wanted) continue;
    struct stat info;
    error = -RetryInterrupted([&] { return host.FStatAt(fd, name.c_str(), &info, 0); });
    if (error != 0) return HostFailure(error, HostStep::Open, "fstatat", kPathFileAccessError);
    if (info.st_dev == file.st_dev && info.st_ino == file.st_ino) {
      work->database_name = name;
      return {};
    }
  }
  return TransferFailure(ENOENT, "fstatat");  // the open file has no entry under its name any more
}

// Writes `bytes` to a new temporary file in the open directory and flushes
// it; a stale one of an earlier run is removed first. 0, or the condition.
Failure WriteTemporary(Host& host, const std::string& bytes, mode_t mode, BackupWork* work) {
  const int dir_fd = work->directory.fd();
  const std::string& temporary = work->temporary_name;
  int error = -RetryInterrupted([&] { return host.UnlinkAt(dir_fd, temporary.c_str()); });
  if (error != 0 && error != ENOENT) {
    return WithPath(HostFailure(error, HostStep::Create, "unlinkat", kTooManyFiles), temporary);
  }
  int fd = RetryInterrupted(
      [&] { return host.OpenAt(dir_fd, temporary.c_str(), kTemporaryFlags, mode); });
  if (fd < 0) return WithPath(HostFailure(-fd, HostStep::Create, "open", kTooManyFiles), temporary);
  work->temporary_fd = fd;
  work->temporary_made = true;
  error = WriteAllAt(host, fd, bytes.data(), bytes.size(), 0);
  const char* call = "pwrite";
  if (error == 0) {
    call = "fdatasync";
    error = -RetryInterrupted([&] { return host.FDataSync(fd); });
  }
  if (error != 0) return WithPath(TransferFailure(error, call), temporary);
  work->temporary_fd = -1;
  if (int closed = host.Close(fd); closed != 0) {
    return WithPath(TransferFailure(-closed, "close"), temporary);
  }
  return {};
}

// Puts the flushed temporary in the backup's place and flushes the
// directory: 0, or the condition.
Failure ReplaceBackup(Host& host, BackupWork* work) {
  const int dir_fd = work->directory.fd();
  const std::string& temporary = work->temporary_name;
  const std::string& backup = work->backup_name;
  int error = -RetryInterrupted(
      [&] { return host.RenameAt(dir_fd, temporary.c_str(), dir_fd, backup.c_str()); });
  if (error != 0) return WithPath(TransferFailure(error, "renameat"), backup);
  work->temporary_made = false;
  error = -RetryInterrupted([&] { return host.FDataSync(dir_fd); });
  if (error != 0) return TransferFailure(error, "fdatasync");
  return {};
}

// Makes the backup of the .DIR of `database`, open on `channel`, whose
// fstat is `file`: 0, or the condition of the failure.
Failure CopyToBackup(RunContext& run, const FileDatabase& database, const Channel& channel,
                     const struct stat& file, BackupWork* work) {
  ExpandedPath path;
  int directory_fd = -1;
  Failure failure = run.names.ExpandPath(database.path, &path);
  if (!failure) failure = run.names.OpenDirectoryOf(path, &directory_fd);
  if (failure) return failure;
  work->directory.Own(directory_fd);
  if (Failure found = FindHostName(*run.host, file, work)) return found;
  work->backup_name = BackupName(work->database_name);
  work->temporary_name = TemporaryBackupName(work->database_name);
  std::string bytes;
  if (Failure read = ReadDatabase(*run.host, channel.fd, file.st_size, &bytes)) return read;
  if (Failure written = WriteTemporary(*run.host, bytes, file.st_mode & kPermissionBits, work)) {
    return written;
  }
  return ReplaceBackup(*run.host, work);
}

// Removes what a failed backup left, says which backup failed, and ends the
// run with `failure`, named by the .DIR unless it names its own file.
[[noreturn]] void FailBackup(RunContext& run, BackupWork& work, Failure failure) {
  if (work.temporary_fd >= 0) run.host->Close(work.temporary_fd);
  if (work.temporary_made) {
    const std::string& temporary = work.temporary_name;
    RetryInterrupted([&] { return run.host->UnlinkAt(work.directory.fd(), temporary.c_str()); });
  }
  std::string line = run.console_line_open ? kCrLf : "";
  const std::string backup =
      work.backup_name.empty() ? BackupName(work.database_name) : work.backup_name;
  line += FillIn(kUnableToBackUp, {backup, work.database_name});
  PrintMessage(run, line);
  // Named in the .DIR's directory, as the run names that.
  if (failure.path.empty()) failure.path = work.database_name;
  if (failure.path.find_first_of(kNameSeparators) == std::string::npos) {
    failure.path = work.directory_name + failure.path;
  }
  RaiseUnrecoverable(std::move(failure));
}

}  // namespace

std::string BackupName(const std::string& database_name) {
  return WithExtension(database_name, kBackupExtension);
}

std::string TemporaryBackupName(const std::string& database_name) {
  return WithExtension(database_name, kTemporaryBackupExtension);
}

std::string SmallFileBackupName(const std::string& file_name) {
  return WithExtension(file_name, kSmallFileBackupExtension);
}

std::string TemporarySmallFileBackupName(const std::string& file_name) {
  return WithExtension(file_name, kTemporarySmallFileBackupExtension);
}

void BackUpSmallFile(RunContext& run, DatabaseBackups& backups, int directory_fd,
                     const std::string& directory_name, const std::string& file_name, int fd,
                     const std::string& bytes) {
  HeldStopSignals hold;
  BackupWork work(run.host);
  work.database_name = file_name;
  work.directory_name = directory_name;
  work.backup_name = SmallFileBackupName(file_name);
  work.temporary_name = TemporarySmallFileBackupName(file_name);
  work.directory.Borrow(directory_fd);
  struct stat file;
  int error = -RetryInterrupted([&] { return run.host->FStat(fd, &file); });
  if (error != 0) FailBackup(run, work, TransferFailure(error, "fstat"));
  const FileIdentity identity{file.st_dev, file.st_ino};
  if (std::find(backups.backed_up.begin(), backups.backed_up.end(), identity) !=
      backups.backed_up.end()) {
    return;  // backed up earlier in this run, before its first rewrite
  }
  Failure failure = WriteTemporary(*run.host, bytes, file.st_mode & kPermissionBits, &work);
  if (!failure) failure = ReplaceBackup(*run.host, &work);
  if (failure) FailBackup(run, work, std::move(failure));
  backups.backed_up.push_back(identity);
}

void BackUpDatabase(RunContext& run, DatabaseBackups& backups, const FileDatabase& database) {
  Channel* channel = FindChannel(run.io, database.database_channel);
  if (channel == nullptr || !channel->writable) return;  // the rewrite fails on its own
  HeldStopSignals hold;
  BackupWork work(run.host);
  work.database_name = FilePart(database.path);
  work.directory_name = database.path.substr(0, database.path.size() - work.database_name.size());
  struct stat file;
  int error = -RetryInterrupted([&] { return run.host->FStat(channel->fd, &file); });
  if (error != 0) FailBackup(run, work, TransferFailure(error, "fstat"));
  const FileIdentity identity{file.st_dev, file.st_ino};
  if (std::find(backups.backed_up.begin(), backups.backed_up.end(), identity) !=
      backups.backed_up.end()) {
    return;  // backed up earlier in this run, before its first rewrite
  }
  if (Failure failure = CopyToBackup(run, database, *channel, file, &work)) {
    FailBackup(run, work, std::move(failure));
  }
  backups.backed_up.push_back(identity);
}

}  // namespace kordelan
