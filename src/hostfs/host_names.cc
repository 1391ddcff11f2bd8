// The walk from a drive's directory to a host file: each directory of the
// expanded name is looked up (directory_cache.h) and entered in turn, then
// the file is opened with the access its purpose asks, or created in
// capitals. Every host error met on the way becomes its condition.
#include "hostfs/host_names.h"

#include "hostfs/speed_switches.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include "hostfs/conditions.h"
#include "hostfs/host_transfer.h"

namespace kordelan {

namespace {

// Opens files and directories for two kinds of name. An expanded DOS name goes through OpenStart,
// which picks the first directory, then Descend for each further one, and OpenIn, which opens or
// creates the file; a host path is tried as it is spelt. Files from both end in Accept, or for a
// length alone in AcceptListedRegular. AheadDirectoryOf and GuessEntry work out which entry a name
// will lead to, so that an open made ahead can be handed to OpenIn as an offer. The lookups share
// `cache_`, which must be told when an entry vanishes or is made.
constexpr char kParentDirectory[] = "..";
constexpr mode_t kCreateMode = 0666;  // less the umask
// Directories are only walked through and listed: a path descriptor needs
// no read permission, so a directory that can be searched but not listed
// still leads on.
constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY;
// A FIFO opened without O_NONBLOCK would hang the run before its type is
// seen; a terminal must never become the controlling one.
constexpr int kFileFlags = O_NONBLOCK | O_NOCTTY;
// How often a name is resolved again when the entry found vanishes before it
// is opened, or one appears between the lookup and the creation.
constexpr int kMaxResolveAttempts = 4;

// The condition when opening fails with nothing else to go on.
int Fallback(OpenPurpose purpose) {
  switch (purpose) {
    case OpenPurpose::Read: return kFileNotFound;
    case OpenPurpose::Write: return kTooManyFiles;
    case OpenPurpose::ReadWrite:
    case OpenPurpose::ReadWriteExisting: return kPathFileAccessError;
  }
  return kPathFileAccessError;
}

// True iff a missing file is created for `purpose`.
bool MayCreate(OpenPurpose purpose) {
  return purpose == OpenPurpose::Write || purpose == OpenPurpose::ReadWrite;
}

// True iff a random open moves on to the next access after `error`.
bool IsAccessRefusal(int error) {
  // These errors refuse only the access asked for, so a lesser one may still pass: a running
  // program's file gives ETXTBSY for writing but can be read. Other errors would not be cured by
  // asking for less.
  return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY;
}

// Takes the positive errno value, so callers turn the sign of what Host returned. `call` names the
// host call that failed; lookups pass "getdents64".
Failure OpenCondition(int host_error, int fallback, const char* call = "open") {
  return HostFailure(host_error, HostStep::Open, call, fallback);
}

// A lookup's open that found its entry gone: looked up afresh.
bool Vanished(const Failure& failure) { return failure.host_error == ENOENT; }

// Opens the entry `name` of the directory open on `dir_fd` with `access`:
// the descriptor, or the negated host error.
int OpenEntry(Host& host, int dir_fd, const std::string& name, int access) {
  return RetryInterrupted(
      [&] { return host.OpenAt(dir_fd, name.c_str(), access | kFileFlags, 0); });
}

}  // namespace

HostNames::HostNames(Host* host, int working_directory_fd, VariableReader variable)
    : host_(host),
      working_directory_fd_(working_directory_fd),
      drives_(host, working_directory_fd, std::move(variable)),
      cache_(host) {
  // Both AT_FDCWD and a negated open error are negative, so only a real descriptor is registered
  // with the cache.
  if (working_directory_fd >= 0) cache_.KeepConfirmed(working_directory_fd);
}

void HostNames::SetAnchor(char drive, int fd) {
  int old = drives_.anchor_fd(drive);
  // The old descriptor is dropped before the new one is registered: if both are the same number,
  // the other order would leave it unregistered. The working directory's own registration, made in
  // the constructor, must outlast an anchor that shares its descriptor.
  if (old >= 0 && old != working_directory_fd_) cache_.StopConfirming(old);
  drives_.SetAnchor(drive, fd);
  if (fd >= 0) cache_.KeepConfirmed(fd);
}

std::optional<HostNames::AheadDirectory> HostNames::AheadDirectoryOf(const std::string& sample) {
  ExpandedPath path;
  if (ExpandPath(sample, &path) || !path.file) return std::nullopt;
  AheadDirectory directory;
  directory.drive = path.drive;
  directory.relative = path.relative;
  // Only a file directly in the starting directory qualifies; a further directory or a climb would
  // need host calls to resolve.
  if (!path.directories.empty() || path.up_levels != 0) return std::nullopt;
  if (path.drive == kAnchorDrive || path.drive == kAreaAnchorDrive) {
    directory.dir_fd = drives_.anchor_fd(path.drive);
  } else if (path.relative && path.drive == kCurrentDrive) {
    directory.dir_fd = working_directory_fd_;
  }
  // A working directory given as AT_FDCWD is negative too, so nothing is guessed for it, although
  // ordinary opens through it work.
  if (directory.dir_fd < 0) return std::nullopt;
  directory.listing = cache_.CurrentListing(directory.dir_fd);
  return directory;
}

namespace {

// The drives as a guess may know them: only the guessed directory's drive
// exists, and asking anything else ends the guess.
class GuessedDrives : public DriveFacts {
 public:
  explicit GuessedDrives(char drive) : drive_(drive) {}
  bool DriveExists(char drive) override {
    if (drive != drive_) asked_ = true;
    return drive == drive_;
  }
  int CurrentDirectoryDepth() override {
    // The 0 is only a filler: GuessEntry throws the expansion away once asked() is true, so no
    // name is placed by a depth that was not measured.
    asked_ = true;
    return 0;
  }
  bool asked() const { return asked_; }

 private:
  char drive_;
  bool asked_ = false;
};

}  // namespace

// Works out, without a host call, which entry `name` leads to in `directory`. True with a host
// name means that entry is to be opened; true with an empty one means the listing lacks it.
// `entry` should come in fresh, since a spelling left in its guess would be kept, and after false
// its contents mean nothing.
bool HostNames::GuessEntry(const AheadDirectory& directory, const std::string& name,
                           EntryToOpen* entry) {
  GuessedDrives drives(directory.drive);
  ExpandedPath path;
  // The name must expand to the same drive and the same kind of start as the sample did. If the
  // sample was relative and this name starts at the drive's root, it may lie in another directory,
  // and the guess is given up.
  if (ExpandDosName(name, drives, &path) != 0 || drives.asked() || !path.file ||
      !path.directories.empty() || path.up_levels != 0 || path.drive != directory.drive ||
      path.relative != directory.relative) {
    return false;
  }
  const DirectoryCache::Winners* winners = directory.listing.winners;
  entry->dir_fd = directory.dir_fd;
  for (std::string_view spelling : HostSpellings(*path.file)) {
    if (spelling.empty()) continue;
    if (winners == nullptr) {
      entry->host_name = spelling;  // as it is spelt: the host is asked so first
      return true;
    }
    std::string_view winner;
    // Spellings are tried in the order HostSpellings gives them and the first one listed wins.
    // What is opened is the winner's name as the listing holds it, which may differ from the
    // spelling asked for.
    if (winners->Find(spelling, &winner)) {
      entry->host_name = winner;
      entry->guess = {directory.listing.listing, directory.listing.filling, std::string(spelling),
                      entry->host_name};
      return true;
    }
    // Remembers the first spelling that is not empty, for the case that none is listed. If a later
    // spelling is found, the assignment above replaces the whole guess.
    if (entry->guess.spelling.empty()) entry->guess.spelling = spelling;
  }
  if (winners == nullptr || entry->guess.spelling.empty()) return false;
  // Not listed: there is nothing to open, and the lookup can be told so.
  entry->host_name.clear();
  entry->guess.listing = directory.listing.listing;
  entry->guess.filling = directory.listing.filling;
  return true;
}

Failure HostNames::WorkingDirectoryRefusal(int fallback) const {
  // A working directory that could not be opened holds the host's error.
  if (working_directory_fd_ >= 0 || working_directory_fd_ == AT_FDCWD) return {};
  // For example, a stored -13 (EACCES) is passed on as 13. The test for AT_FDCWD has to come
  // first, because that value is negative as well and would be taken for an error.
  return OpenCondition(-working_directory_fd_, fallback);
}

Failure HostNames::ExpandPath(const std::string& name, ExpandedPath* out) {
  return ExpandDosName(name, drives_, out);
}

Failure HostNames::OpenFile(const ExpandedPath& path, OpenPurpose purpose, OpenedFile* out) {
  return OpenPath(path, purpose, /*length_only=*/false, out, nullptr);
}

Failure HostNames::OpenFileForLength(const ExpandedPath& path, OpenedFile* out, AheadOffer* offer,
                                     bool with_time) {
  // Only the fstat tells the time: a seek for the length is no use then.
  return OpenPath(path, OpenPurpose::Read, /*length_only=*/!with_time, out, offer);
}

Failure HostNames::OpenPath(const ExpandedPath& path, OpenPurpose purpose, bool length_only,
                            OpenedFile* out, AheadOffer* offer) {
  *out = OpenedFile{};
  int fallback = Fallback(purpose);
  DirectoryHandle directory(host_);
  if (Failure failure = OpenStart(path, fallback, &directory)) return failure;
  for (const NameComponent& component : path.directories) {
    if (Failure failure = Descend(&directory, component, fallback)) return failure;
  }
  // Checked only after the walk, so a missing directory on the way is reported in preference to
  // the missing file part.
  if (!path.file) return kPathFileAccessError;  // the name ends as a directory
  return OpenIn(directory.fd(), *path.file, purpose, length_only, out, offer);
}

Failure HostNames::OpenHostDirectory(const std::string& host_path, int* fd) {
  bool absolute = !host_path.empty() && host_path[0] == '/';
  // An absolute path does not depend on the working directory, so it is tried even when that
  // directory could not be opened. An empty path counts as relative.
  if (Failure refusal = absolute ? Failure() : WorkingDirectoryRefusal(kPathFileAccessError)) {
    return WithPath(refusal, host_path);
  }
  int start = absolute ? AT_FDCWD : working_directory_fd_;
  int opened =
      RetryInterrupted([&] { return host_->OpenAt(start, host_path.c_str(), kDirectoryFlags, 0); });
  if (opened < 0) return WithPath(OpenCondition(-opened, kPathFileAccessError), host_path);
  *fd = opened;
  return {};
}

Failure HostNames::OpenHostFile(const std::string& host_path, OpenPurpose purpose,
                                OpenedFile* out) {
  *out = OpenedFile{};
  const int fallback = Fallback(purpose);
  bool absolute = !host_path.empty() && host_path[0] == '/';
  if (Failure refusal = absolute ? Failure() : WorkingDirectoryRefusal(fallback)) {
    return WithPath(refusal, host_path);
  }
  int start = absolute ? AT_FDCWD : working_directory_fd_;
  // Every purpose but Read opens a host path for writing only; the step-by-step fall to a lesser
  // access in OpenRandom applies to DOS names alone.
  int access = purpose == OpenPurpose::Read ? O_RDONLY : O_WRONLY;
  for (int attempt = 0; attempt < kMaxResolveAttempts; ++attempt) {
    int fd = OpenEntry(*host_, start, host_path, access);
    if (fd == -ENOENT && MayCreate(purpose)) {
      // O_EXCL makes the creation fail rather than open a file that another process has just made,
      // so `created` is set only for a file this call made.
      fd = RetryInterrupted([&] {
        return host_->OpenAt(start, host_path.c_str(), O_CREAT | O_EXCL | access | kFileFlags,
                             kCreateMode);
      });
      if (fd == -EEXIST) continue;  // it appeared meanwhile: opened as it is
      if (fd >= 0) out->created = true;
      if (fd < 0) return WithPath(HostFailure(-fd, HostStep::Create, "open", fallback), host_path);
    }
    // Reached only for Read and ReadWriteExisting: the purposes that may create have either got a
    // descriptor, gone round again or returned by now.
    if (fd == -ENOENT) {
      Failure failure(purpose == OpenPurpose::Read ? kFileNotFound : kPathNotFound);
      failure.host_error = ENOENT;
      failure.call = "open";
      return WithPath(failure, host_path);
    }
    if (fd < 0) return WithPath(OpenCondition(-fd, fallback), host_path);
    return WithPath(Accept(fd, fallback, out), host_path);
  }
  return WithPath(fallback, host_path);
}

Failure HostNames::OpenHostDirectoryInAnyCase(const std::string& host_path, int* fd) {
  Failure failure = OpenHostDirectory(host_path, fd);
  // Success and every other failure return at once; only a path not found as spelt is worth the
  // slower walk piece by piece.
  if (failure.condition != kPathNotFound) return failure;
  DirectoryHandle directory(host_);
  if (!host_path.empty() && host_path[0] == '/') {
    int root = RetryInterrupted([&] { return host_->OpenAt(AT_FDCWD, "/", kDirectoryFlags, 0); });
    if (root < 0) return WithPath(OpenCondition(-root, kPathFileAccessError), host_path);
    directory.Own(root);
  } else {
    directory.Borrow(working_directory_fd_);
  }
  // Cuts the path at each slash. For "a//b" the pieces are "a" (0 to 1), an empty one at 2, which
  // is skipped, and "b" (3 to 4); `start` is then 5, past the size of 4, and the loop ends.
  for (size_t start = 0; start <= host_path.size();) {
    size_t end = std::min(host_path.find('/', start), host_path.size());
    std::string piece = host_path.substr(start, end - start);
    start = end + 1;
    if (piece.empty() || piece == ".") continue;
    // The host resolves ".." itself, so after a symbolic link the walk goes to the real parent of
    // the link's target, not back along the text of the path.
    if (piece == "..") {
      int up =
          RetryInterrupted([&] { return host_->OpenAt(directory.fd(), "..", kDirectoryFlags, 0); });
      if (up < 0) return WithPath(OpenCondition(-up, kPathFileAccessError), host_path);
      directory.Own(up);
      continue;
    }
    NameComponent component{DosCapitals(piece), std::string()};
    if (Failure failure = Descend(&directory, component, kPathFileAccessError)) {
      return WithPath(failure, host_path);
    }
  }
  // `directory` may only borrow its descriptor, so "." is opened again to give the caller one of
  // its own to close.
  int opened =
      RetryInterrupted([&] { return host_->OpenAt(directory.fd(), ".", kDirectoryFlags, 0); });
  if (opened < 0) return WithPath(OpenCondition(-opened, kPathFileAccessError), host_path);
  *fd = opened;
  return {};
}

Failure HostNames::ListDirectory(int fd) {
  int error = cache_.EnsureListed(fd);
  if (error == 0) return {};
  return OpenCondition(-error, kPathFileAccessError, "getdents64");
}

Failure HostNames::OpenDirectoryOf(const ExpandedPath& path, int* fd) {
  const int fallback = kPathFileAccessError;
  DirectoryHandle directory(host_);
  if (Failure failure = OpenStart(path, fallback, &directory)) return failure;
  for (const NameComponent& component : path.directories) {
    if (Failure failure = Descend(&directory, component, fallback)) return failure;
  }
  // Opened for reading, unlike the directories on the way: a path descriptor can be neither listed
  // nor flushed. The directory must therefore be readable here, not just searchable.
  int opened = RetryInterrupted(
      [&] { return host_->OpenAt(directory.fd(), ".", O_RDONLY | O_DIRECTORY, 0); });
  if (opened < 0) return OpenCondition(-opened, fallback);
  *fd = opened;
  return {};
}

Failure HostNames::OpenStart(const ExpandedPath& path, int fallback, DirectoryHandle* directory) {
  if (path.drive == kAnchorDrive || path.drive == kAreaAnchorDrive) {
    if (drives_.anchor_fd(path.drive) < 0) return kPathNotFound;
    directory->Borrow(drives_.anchor_fd(path.drive));
  } else if (path.relative && path.drive == kCurrentDrive) {
    if (Failure refusal = WorkingDirectoryRefusal(fallback)) return refusal;
    directory->Borrow(working_directory_fd_);
  } else {
    // A relative name on a drive other than C: also starts at that drive's root, since a current
    // directory is kept for C: alone.
    std::optional<std::string> root = drives_.DriveRoot(path.drive);
    if (!root) return kPathNotFound;
    int fd = RetryInterrupted(
        [&] { return host_->OpenAt(AT_FDCWD, root->c_str(), kDirectoryFlags, 0); });
    if (fd < 0) return OpenCondition(-fd, fallback);
    directory->Own(fd);
  }
  // With `up_levels` at 2, ".." is opened twice, each time from the directory just reached, which
  // leaves the handle on the grandparent. The first step replaces a borrowed start with an owned
  // descriptor.
  for (int level = 0; level < path.up_levels; ++level) {
    int fd = RetryInterrupted(
        [&] { return host_->OpenAt(directory->fd(), kParentDirectory, kDirectoryFlags, 0); });
    if (fd < 0) return OpenCondition(-fd, fallback);
    directory->Own(fd);
  }
  return {};
}

Failure HostNames::Descend(DirectoryHandle* directory, const NameComponent& component,
                           int fallback) {
  for (int attempt = 0; attempt < kMaxResolveAttempts; ++attempt) {
    Lookup lookup;
    if (int error = cache_.Find(directory->fd(), component, &lookup)) {
      return OpenCondition(-error, fallback, "getdents64");
    }
    if (!lookup.found) return kPathNotFound;
    int fd = RetryInterrupted([&] {
      return host_->OpenAt(directory->fd(), lookup.host_name.c_str(), kDirectoryFlags, 0);
    });
    if (fd == -ENOENT) {
      // The cached listing still names an entry the host no longer has. Without this, the next
      // turn could find the same stale name again and use up the attempts.
      cache_.Forget(directory->fd());
      continue;
    }
    if (fd < 0) return OpenCondition(-fd, fallback);
    // Taken over only once the open has succeeded, because the child is opened relative to the
    // directory the handle held until now.
    directory->Own(fd);
    return {};
  }
  return kPathNotFound;
}

Failure HostNames::OpenIn(int dir_fd, const NameComponent& component, OpenPurpose purpose,
                          bool length_only, OpenedFile* out, AheadOffer* offer) {
  int fallback = Fallback(purpose);
  for (int attempt = 0; attempt < kMaxResolveAttempts; ++attempt) {
    Lookup lookup;
    // The guess goes to the lookup even when the offered open turns out not to be usable; whether
    // to take that open is decided in OpenExisting.
    const ListedGuess* guess =
        offer != nullptr && offer->entry != nullptr ? &offer->entry->guess : nullptr;
    if (int error = cache_.Find(dir_fd, component, &lookup, guess)) {
      return OpenCondition(-error, fallback, "getdents64");
    }
    if (lookup.found) {
      int fd = -1;
      const OpenedAhead* made_ahead = nullptr;
      Failure result =
          OpenExisting(dir_fd, lookup.host_name, purpose, &fd, out, offer, &made_ahead);
      // An open made ahead may have met ENOENT too. It is marked as taken by now, so if its
      // descriptor was -2, the next turn looks the name up afresh and asks the host itself.
      if (Vanished(result)) {
        cache_.Forget(dir_fd);
        *out = OpenedFile{};
        continue;
      }
      if (result) return result;
      // The seek gives no file type, so this shorter way is open only to an entry the listing
      // already showed as a regular file.
      if (length_only && lookup.listed_regular) {
        return AcceptListedRegular(fd, fallback, out, made_ahead);
      }
      return Accept(fd, fallback, out, made_ahead);
    }
    if (!MayCreate(purpose)) return kFileNotFound;
    int fd = CreateFile(dir_fd, component, purpose);
    if (fd == -EEXIST) continue;
    if (fd < 0) return HostFailure(-fd, HostStep::Create, "open", fallback);
    // `lookup` was made before the creation, so the cache gets the directory's state from before
    // this entry was added.
    cache_.NoteCreated(dir_fd, CreatedHostName(component), lookup);
    out->created = true;
    return Accept(fd, fallback, out);
  }
  return fallback;
}

Failure HostNames::OpenExisting(int dir_fd, const std::string& name, OpenPurpose purpose, int* fd,
                                OpenedFile* out, AheadOffer* offer,
                                const OpenedAhead** made_ahead) {
  int fallback = Fallback(purpose);
  if (purpose == OpenPurpose::ReadWrite || purpose == OpenPurpose::ReadWriteExisting) {
    return OpenRandom(dir_fd, name, fallback, fd, out);
  }
  int result = 0;
  // The offer serves one open only, and only if it was made for the very directory and name the
  // lookup has now found. A wrong guess is left untaken and the file is opened in the usual way.
  if (purpose == OpenPurpose::Read && offer != nullptr && !offer->taken &&
      offer->entry != nullptr && offer->entry->dir_fd == dir_fd &&
      offer->entry->host_name == name) {
    offer->taken = true;  // its descriptor, or the error its open met, is this open's
    result = offer->opened.fd;
    if (result >= 0) *made_ahead = &offer->opened;
  } else {
    result = OpenEntry(*host_, dir_fd, name, purpose == OpenPurpose::Read ? O_RDONLY : O_WRONLY);
  }
  if (result < 0) return OpenCondition(-result, fallback);
  *fd = result;
  return {};
}

Failure HostNames::OpenRandom(int dir_fd, const std::string& name, int fallback, int* fd,
                              OpenedFile* out) {
  int read_write_refusal = 0;
  int refusal = 0;
  // On a read-only file system O_RDWR and O_WRONLY both give EROFS and O_RDONLY succeeds: the file
  // opens with `writable` false, and later writes are to be refused with kPermissionDenied. Had
  // O_RDWR met EACCES, the refusal would be kPathFileAccessError.
  for (int access : {O_RDWR, O_WRONLY, O_RDONLY}) {
    int result = OpenEntry(*host_, dir_fd, name, access);
    if (result >= 0) {
      if (access == O_RDONLY) {
        out->writable = false;
        out->write_refusal = read_write_refusal == EROFS ? kPermissionDenied : kPathFileAccessError;
      }
      *fd = result;
      return {};
    }
    // Carries ENOENT in the failure, by which OpenIn knows that the entry has vanished and looks
    // it up again.
    if (result == -ENOENT) return OpenCondition(ENOENT, fallback);
    if (!IsAccessRefusal(-result)) return OpenCondition(-result, fallback);
    if (access == O_RDWR) read_write_refusal = -result;
    refusal = -result;
  }
  return OpenCondition(refusal, fallback);
}

int HostNames::CreateFile(int dir_fd, const NameComponent& component, OpenPurpose purpose) {
  // Created under its 8.3 spelling in capitals, as the board's file system
  // would; never over an entry that appeared meanwhile.
  std::string name = CreatedHostName(component);
  int access = purpose == OpenPurpose::Write ? O_WRONLY : O_RDWR;
  return RetryInterrupted([&] {
    return host_->OpenAt(dir_fd, name.c_str(), O_CREAT | O_EXCL | access | kFileFlags, kCreateMode);
  });
}

Failure HostNames::AcceptListedRegular(int fd, int fallback, OpenedFile* out,
                                       const OpenedAhead* made_ahead) {
  // An open made ahead already has its fstat result, so a seek would only add a host call.
  if (made_ahead != nullptr || !IsTrickOn(SpeedTrick::LengthBySeek)) {
    return Accept(fd, fallback, out, made_ahead);
  }
  // Leaves the descriptor's position at the end of the file, so a reader must seek back or read by
  // offset. Device, inode and time stay at their defaults in `out`.
  const off_t end = host_->LSeek(fd, 0, SEEK_END);
  if (end < 0) return Accept(fd, fallback, out);  // the fstat decides, as for any other file
  out->fd = fd;
  out->length = end;
  return {};
}

// Tells the cache of an entry that was not made through OpenIn. `before` takes the place of the
// lookup's directory state, so it must be read before the entry is made.
void HostNames::NoteMadeEntry(int dir_fd, const std::string& name, const struct stat& before) {
  Lookup lookup;
  lookup.directory_known = true;
  lookup.directory = before;
  cache_.NoteCreated(dir_fd, name, lookup);
}

// Takes charge of `fd`: on success it passes to `out`, on failure it is closed here, so callers
// must not close it again.
Failure HostNames::Accept(int fd, int fallback, OpenedFile* out, const OpenedAhead* made_ahead) {
  struct stat info;
  int result = 0;
  if (made_ahead != nullptr) {
    result = made_ahead->stat_result;  // the fstat was made with the open
    info = made_ahead->info;
  } else {
    result = RetryInterrupted([&] { return host_->FStat(fd, &info); });
  }
  // The result is tested first because `info` holds nothing after a failed fstat. The type test is
  // needed since opening a directory or a FIFO for reading can succeed.
  if (result < 0 || !S_ISREG(info.st_mode)) {
    host_->Close(fd);
    if (result < 0) return OpenCondition(-result, fallback, "fstat");
    Failure failure(kPathFileAccessError);
    failure.reason = kNotRegularFile;
    return failure;
  }
  out->fd = fd;
  out->length = info.st_size;
  out->device = info.st_dev;
  out->inode = info.st_ino;
  out->modified = info.st_mtim.tv_sec;
  return {};
}

}  // namespace kordelan
