// DOS names on the host: a board name expanded the DOS way (dos_names.h) is
// found, or created, as a host file by walking its components one by one from
// the drive's directory, each matched without regard to case.
#ifndef HOSTFS_HOST_NAMES_H_
#define HOSTFS_HOST_NAMES_H_

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <utility>

#include "hostfs/conditions.h"
#include "hostfs/directory_cache.h"
#include "hostfs/directory_handle.h"
#include "hostfs/dos_names.h"
#include "hostfs/host.h"
#include "hostfs/host_drives.h"
#include "hostfs/opens_ahead.h"

namespace kordelan {

// How a file is to be opened.
enum class OpenPurpose {
  Read,              // an existing file, for reading
  Write,             // for writing; created in capitals when missing, never truncated here
  ReadWrite,         // read-write, else write-only, else read-only; created when missing
  ReadWriteExisting  // as ReadWrite, but a missing file gives kFileNotFound, creating nothing
};

struct OpenedFile {
  int fd = -1;
  bool writable = true;  // false when only a read-only open succeeded
  int write_refusal =
      0;  // then the condition a write gives (kPathFileAccessError, or kPermissionDenied for EROFS)
  int64_t length = 0;  // from the fstat after the open, as the three below
  dev_t device = 0;    // which host file it is
  ino_t inode = 0;
  time_t modified = 0;   // its modification time (0 when its length came from a seek)
  bool created = false;  // the open made the file: its directory entry is new
};

class HostNames {
 public:
  // `working_directory_fd` is the current directory of drive C: (never
  // closed here; AT_FDCWD for the process's own), or the negated host error
  // that opening it gave, which every relative name on C: then opens into.
  // `variable` reads the environment (KORDELAN_DRIVE_X).
  HostNames(Host* host, int working_directory_fd, VariableReader variable);
  ~HostNames() = default;
  HostNames(const HostNames&) = delete;
  HostNames& operator=(const HostNames&) = delete;

  // Expands `name`: 0, or the condition that refuses it, as ExpandDosName
  // (dos_names.h) says.
  Failure ExpandPath(const std::string& name, ExpandedPath* out);

  // Opens the host file of `path` for `purpose`: 0 and `out` filled, or the
  // condition that the host's answer maps to (no descriptor left open).
  Failure OpenFile(const ExpandedPath& path, OpenPurpose purpose, OpenedFile* out);
  // An open made ahead, handed to the lookup of its entry: the lookup takes
  // it (its descriptor becomes the lookup's) in place of its own open and
  // fstat when it opens that very entry for reading. One not taken stays
  // the caller's to close.
  struct AheadOffer {
    const EntryToOpen* entry = nullptr;
    OpenedAhead opened;
    bool taken = false;
  };

  // Opens the host file of `path` for reading, only to take its length: as
  // OpenFile for Read, except that the file's identity is not taken (device
  // and inode stay 0), and that the length of a file its directory's listing
  // gives as a regular file comes from a seek to its end, not an fstat.
  // With `offer`, an open made ahead for it may be taken. With `with_time`
  // the fstat is always made, so that `modified` is the file's.
  Failure OpenFileForLength(const ExpandedPath& path, OpenedFile* out, AheadOffer* offer = nullptr,
                            bool with_time = false);

  // Opens the host directory `host_path` as written (absolute, or relative to
  // C:'s current directory), without any DOS rule: 0 and `*fd` set (a
  // descriptor to walk from, to be closed by the caller), or the condition.
  Failure OpenHostDirectory(const std::string& host_path, int* fd);

  // Opens the host file `host_path` as written (absolute, or relative to C:'s
  // current directory), without any DOS rule, for Read or Write; Write
  // creates a missing file under that very name: 0 and `out` filled, or the
  // condition.
  Failure OpenHostFile(const std::string& host_path, OpenPurpose purpose, OpenedFile* out);

  // As OpenHostDirectory, but a path not found as written is walked again
  // component by component, each matched without regard to case.
  Failure OpenHostDirectoryInAnyCase(const std::string& host_path, int* fd);

  // Reads the listing of the directory open on `fd` into the cache unless a
  // current one is there: 0, or the condition (kPathFileAccessError: it cannot be listed).
  Failure ListDirectory(int fd);

  // Enters `name`, just made by the run in the directory open on `dir_fd`
  // whose fstat just before was `before`, into its cached listing, which
  // then stays current when nothing else changed the directory meanwhile.
  void NoteMadeEntry(int dir_fd, const std::string& name, const struct stat& before);

  // Makes the directory open on `fd` the root of the anchor drive `drive`
  // (kAnchorDrive or kAreaAnchorDrive); -1 takes it away.
  void SetAnchor(char drive, int fd);

  // Begins a new period of confirmations: the listing of the working
  // directory and of each anchor drive's directory is confirmed by the
  // directory's modification time once in each period, on its first lookup,
  // not on every lookup. A run begins one per area, so that a file another
  // process creates during one area is seen from the next area on.
  void ConfirmListingsAgain() { cache_.BeginConfirmations(); }

  // One directory's files as threads other than the run's may guess them
  // while the run looks up files there; nothing in it changes before the
  // run's next period of confirmations.
  struct AheadDirectory {
    char drive = kCurrentDrive;
    bool relative = true;
    int dir_fd = -1;
    DirectoryCache::Snapshot listing;  // its winners null: not listed yet
  };
  // The directory of `sample` (a name in it), when it is one whose lookups
  // can be guessed ahead: the working directory or an anchor drive's. It is
  // confirmed as a lookup there would confirm it.
  std::optional<AheadDirectory> AheadDirectoryOf(const std::string& sample);
  // The entry that a read open of `name` in `directory` will most likely
  // take, asking no host and changing nothing, so that any thread may call
  // it: true and `*entry` set (its host name empty when the listing has no
  // such entry), or false when the name is not one to look up there. Only
  // a guess: the run's own lookup decides, and an open made ahead for a
  // wrong guess is never taken.
  static bool GuessEntry(const AheadDirectory& directory, const std::string& name,
                         EntryToOpen* entry);

  // Drops the cached listing of the directory open on `fd`, which no later
  // lookup needs: its memory is given back (a later lookup reads it again).
  void DropListing(int fd) { cache_.Forget(fd); }

  // Opens the directory that holds the file of `path` (its directories
  // walked; the file itself need not exist) for reading, as a descriptor
  // that can be locked and flushed: 0 and `*fd` set, or the condition.
  Failure OpenDirectoryOf(const ExpandedPath& path, int* fd);

 private:
  // Each returns 0 or a condition; `fallback` is the condition of the
  // purpose for a host error that the error table leaves to it.

  // Puts the directory that `path` starts from into `directory`.
  Failure OpenStart(const ExpandedPath& path, int fallback, DirectoryHandle* directory);
  // Moves `directory` into its subdirectory `component`.
  Failure Descend(DirectoryHandle* directory, const NameComponent& component, int fallback);
  // OpenFile, or with `length_only` OpenFileForLength (with its `offer`).
  Failure OpenPath(const ExpandedPath& path, OpenPurpose purpose, bool length_only, OpenedFile* out,
                   AheadOffer* offer);
  // Opens, or creates, the file `component` in the directory open on `dir_fd`
  // (`length_only`: as OpenFileForLength).
  Failure OpenIn(int dir_fd, const NameComponent& component, OpenPurpose purpose, bool length_only,
                 OpenedFile* out, AheadOffer* offer = nullptr);
  // Opens the existing entry `name` for `purpose`: 0 and `*fd` set, -ENOENT
  // when it vanished, or a condition. A read of the very entry `offer` was
  // opened ahead for takes that open: `*made_ahead` then points at it.
  Failure OpenExisting(int dir_fd, const std::string& name, OpenPurpose purpose, int* fd,
                       OpenedFile* out, AheadOffer* offer, const OpenedAhead** made_ahead);
  // As OpenExisting for a random open: read-write, else write-only, else
  // read-only, noting in `out` why writes are refused.
  Failure OpenRandom(int dir_fd, const std::string& name, int fallback, int* fd, OpenedFile* out);
  // Creates the missing file `component` exclusively: the new descriptor,
  // -EEXIST when an entry appeared meanwhile, or a negated host error.
  int CreateFile(int dir_fd, const NameComponent& component, OpenPurpose purpose);
  // Accepts `fd` as the opened file when it is a regular file; closes it
  // otherwise. An open `made_ahead` brings its fstat, made already.
  Failure Accept(int fd, int fallback, OpenedFile* out, const OpenedAhead* made_ahead = nullptr);
  // Accepts `fd`, which a listing gives as a regular file, with the length
  // that a seek to its end finds; as Accept when the seek fails or the open
  // was made ahead (its fstat is made already).
  Failure AcceptListedRegular(int fd, int fallback, OpenedFile* out, const OpenedAhead* made_ahead);

  // 0 when names relative to the working directory can be walked from it;
  // else the condition its open's error gives (`fallback` for one the
  // error table leaves to the purpose).
  Failure WorkingDirectoryRefusal(int fallback) const;

  Host* host_;
  int working_directory_fd_;
  HostDrives drives_;
  DirectoryCache cache_;
};

}  // namespace kordelan

#endif  // HOSTFS_HOST_NAMES_H_
