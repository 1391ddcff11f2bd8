// DOS names on the host. ExpandPath turns a board name into its drive, its
// 8.3 components in capitals and its path text; OpenFile walks those
// components one by one from a directory descriptor, matching each without
// regard to case through a per-run cache of directory listings.
#include "common/host_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "common/conditions.h"
#include "common/host_transfer.h"

namespace kordelan {

namespace {

constexpr size_t kMaxPathLength = 129;      // bytes of the expanded path text
constexpr size_t kMaxBaseLength = 8;        // bytes of a component before its extension
constexpr size_t kMaxExtensionLength = 3;   // bytes of an extension; more are dropped
constexpr char kCurrentDrive = 'C';
constexpr char kDefaultCurrentRoot[] = "/";
constexpr char kDriveVariablePrefix[] = "KORDELAN_DRIVE_";
constexpr char kParentDirectory[] = "..";
constexpr mode_t kCreateMode = 0666;        // less the umask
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

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// True iff the DOS name rules refuse byte `c` anywhere in a component.
bool IsForbidden(unsigned char c) {
  if (c < 0x20) return true;
  switch (c) {
    case '"': case '+': case ',': case ':': case ';': case '<':
    case '=': case '>': case '[': case ']': case '|':
      return true;
    default:
      return false;
  }
}

bool IsWildcard(char c) { return c == '*' || c == '?'; }

// Only a-z fold; bytes 0x80 and above stay as they are.
char Capital(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Capitals(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = Capital(c);
  return result;
}

// Reads one component that is neither "." nor "..": 0 and `out` filled, or 64.
int ParseComponent(std::string_view piece, NameComponent* out) {
  if (!piece.empty() && piece.front() == '.') return kBadFileName;
  std::string base;
  std::string extension;
  bool has_extension = false;
  bool shortened = false;
  for (char raw : piece) {
    if (IsForbidden(static_cast<unsigned char>(raw))) return kBadFileName;
    char c = Capital(raw);
    if (c == '.') {
      // Also refuses a "." after a 9th byte has begun the extension.
      if (has_extension) return kBadFileName;
      has_extension = true;
      continue;
    }
    if (!has_extension) {
      if (base.size() < kMaxBaseLength) {
        base += c;
        continue;
      }
      has_extension = true;  // the 9th byte begins the extension
      shortened = true;
    }
    if (extension.size() < kMaxExtensionLength) {
      extension += c;
    } else {
      shortened = true;
    }
  }
  out->spelling = has_extension ? base + "." + extension : base;
  out->full = shortened ? Capitals(piece) : std::string();
  return 0;
}

// The host name of a spelling: a trailing dot with an empty extension is no
// part of it ("A." is the host's "A").
std::string HostSpelling(const std::string& spelling) {
  if (!spelling.empty() && spelling.back() == '.') return spelling.substr(0, spelling.size() - 1);
  return spelling;
}

// The spellings of a component in the order they are tried.
std::vector<std::string> HostSpellings(const NameComponent& component) {
  std::vector<std::string> spellings;
  if (!component.full.empty()) spellings.push_back(HostSpelling(component.full));
  spellings.push_back(HostSpelling(component.spelling));
  return spellings;
}

// The condition when opening fails with nothing else to go on.
int Fallback(OpenPurpose purpose) {
  switch (purpose) {
    case OpenPurpose::Read: return kFileNotFound;
    case OpenPurpose::Write: return kTooManyFiles;
    case OpenPurpose::ReadWrite:
    case OpenPurpose::ReadWriteExisting: return kPathFileAccessError;
  }
  // Reached only with a value outside the enumerators, since each of the four returns inside the
  // switch.
  return kPathFileAccessError;
}

// True iff a random open moves on to the next access after `error`.
bool IsAccessRefusal(int error) {
  // These errors refuse one kind of access, not the file itself: EROFS on a read-write open still
  // lets a read-only one succeed. An error outside this set ends OpenRandom at once, as a weaker
  // access would not help.
  return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

struct DirectoryKey {
  dev_t device;
  ino_t inode;
  bool operator==(const DirectoryKey&) const = default;
};

struct DirectoryKeyHash {
  size_t operator()(const DirectoryKey& key) const {
    uint64_t mixed = static_cast<uint64_t>(key.device) * 0x9E3779B97F4A7C15ull;
    return std::hash<uint64_t>()(mixed ^ static_cast<uint64_t>(key.inode));
  }
};

DirectoryKey KeyOf(const struct stat& info) { return {info.st_dev, info.st_ino}; }

// One directory as it was read: its entries by folded name, each mapped to
// the entry that wins for it.
struct Listing {
  struct timespec modified;  // the directory's st_mtim before it was read
  // True iff the directory had been left alone for a while when it was read,
  // so that no change can hide in the same tick of its modification time.
  bool settled = false;
  std::unordered_map<std::string, std::string> winners;
};

// How long a directory must have been left unchanged before its listing may
// answer a lookup without asking the host first.
constexpr time_t kSettledSeconds = 2;

// True iff a directory last changed at `modified` had settled by now.
bool HasSettled(const struct timespec& modified) {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec - modified.tv_sec > kSettledSeconds;
}

// Folds every entry in one pass, keeping for each folded name the first
// entry in byte order. Capitals sort before small letters, so an entry spelt
// wholly in capitals is always that first one: it wins over its twins.
std::unordered_map<std::string, std::string> FoldEntries(std::vector<std::string>* names) {
  std::unordered_map<std::string, std::string> winners;
  winners.reserve(names->size());
  for (std::string& name : *names) {
    auto [entry, inserted] = winners.try_emplace(Capitals(name), name);
    if (!inserted && name < entry->second) entry->second = std::move(name);
  }
  return winners;
}

// A directory descriptor along a walk: borrowed (the working directory) or
// owned, in which case it is closed when replaced or left.
class DirectoryHandle {
 public:
  explicit DirectoryHandle(Host* host) : host_(host) {}
  ~DirectoryHandle() { Release(); }
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;

  void Borrow(int fd) {
    Release();
    fd_ = fd;
  }
  void Own(int fd) {
    Release();
    fd_ = fd;
    owned_ = true;
  }
  int fd() const { return fd_; }

 private:
  void Release() {
    // A directory descriptor was only read; its close result tells nothing.
    if (owned_) host_->Close(fd_);
    fd_ = -1;
    owned_ = false;
  }

  Host* host_;
  int fd_ = -1;
  bool owned_ = false;
};

// What looking a component up in a directory found.
struct Lookup {
  bool found = false;
  std::string host_name;
  bool directory_known = false;  // `directory` holds the fstat of the directory
  struct stat directory {};
};

}  // namespace

struct HostNames::State {
  Host* host;
  int working_directory_fd;
  int working_directory_depth;
  std::function<std::optional<std::string>(const std::string&)> variable;
  // Every directory read in this run. Holds names only, never a descriptor.
  std::unordered_map<DirectoryKey, Listing, DirectoryKeyHash> listings;

  // The host path of the root of `drive`, or none when the drive has none.
  std::optional<std::string> DriveRoot(char drive) const {
    if (drive < 'A' || drive > 'Z') return std::nullopt;
    std::optional<std::string> value = variable(std::string(kDriveVariablePrefix) + drive);
    if (value && !value->empty()) return value;
    if (drive == kCurrentDrive) return std::string(kDefaultCurrentRoot);
    return std::nullopt;
  }

  // True iff `drive` has a root that is a host directory.
  bool DriveExists(char drive) const {
    std::optional<std::string> root = DriveRoot(drive);
    if (!root) return false;
    struct stat info;
    int result = RetryInterrupted([&] { return host->FStatAt(AT_FDCWD, root->c_str(), &info, 0); });
    return result == 0 && S_ISDIR(info.st_mode);
  }

  // Puts the directory that `path` starts from into `directory`.
  int OpenStart(const ExpandedPath& path, int fallback, DirectoryHandle* directory) {
    if (path.relative && path.drive == kCurrentDrive) {
      // A working directory that could not be opened holds the host's error.
      if (working_directory_fd < 0 && working_directory_fd != AT_FDCWD) {
        return ConditionForHostError(-working_directory_fd, HostStep::Open, fallback);
      }
      directory->Borrow(working_directory_fd);
    } else {
      std::optional<std::string> root = DriveRoot(path.drive);
      if (!root) return kPathNotFound;
      int fd = RetryInterrupted([&] { return host->OpenAt(AT_FDCWD, root->c_str(), kDirectoryFlags, 0); });
      if (fd < 0) return ConditionForHostError(-fd, HostStep::Open, fallback);
      directory->Own(fd);
    }
    for (int level = 0; level < path.up_levels; ++level) {
      int fd = RetryInterrupted([&] {
        return host->OpenAt(directory->fd(), kParentDirectory, kDirectoryFlags, 0);
      });
      if (fd < 0) return ConditionForHostError(-fd, HostStep::Open, fallback);
      directory->Own(fd);
    }
    return 0;
  }

  // Looks `component` up in the directory open on `dir_fd`: each spelling
  // first as it is, then through the directory's listing.
  int Find(int dir_fd, const NameComponent& component, int fallback, Lookup* lookup) {
    // A listing of a settled directory that has not changed since it was
    // read answers at once: its winners are what the host would give.
    int result = RetryInterrupted([&] { return host->FStat(dir_fd, &lookup->directory); });
    if (result < 0) return ConditionForHostError(-result, HostStep::Open, fallback);
    lookup->directory_known = true;
    auto cached = listings.find(KeyOf(lookup->directory));
    if (cached != listings.end() && cached->second.settled &&
        SameTime(cached->second.modified, lookup->directory.st_mtim)) {
      for (const std::string& name : HostSpellings(component)) {
        if (!name.empty() && Take(cached->second, name, lookup)) return 0;
      }
      return 0;
    }
    for (const std::string& name : HostSpellings(component)) {
      if (name.empty()) continue;  // an empty component names no entry
      struct stat info;
      // An entry counts whatever it is, as in the listing: a link is not followed.
      result = RetryInterrupted([&] {
        return host->FStatAt(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW);
      });
      if (result == 0) {
        lookup->found = true;
        lookup->host_name = name;
        return 0;
      }
      if (result != -ENOENT) return ConditionForHostError(-result, HostStep::Open, fallback);
      if (int condition = FindListed(dir_fd, lookup->directory, name, fallback, lookup)) {
        return condition;
      }
      if (lookup->found) return 0;
    }
    return 0;
  }

  // Looks the capitals `name` up in the listing of the directory described by
  // `directory`, reading it when it was never read or has changed since.
  int FindListed(int dir_fd, const struct stat& directory, const std::string& name, int fallback,
                 Lookup* lookup) {
    DirectoryKey key = KeyOf(directory);
    auto cached = listings.find(key);
    if (cached != listings.end()) {
      if (Take(cached->second, name, lookup)) return 0;
      // Missing as read; confirmed only while the directory is unchanged.
      if (SameTime(cached->second.modified, directory.st_mtim)) return 0;
    }
    std::vector<std::string> names;
    int result = RetryInterrupted([&] { return host->ReadDirectory(dir_fd, &names); });
    if (result < 0) return ConditionForHostError(-result, HostStep::Open, fallback);
    Listing& listing = listings[key];
    listing.modified = directory.st_mtim;
    listing.settled = HasSettled(directory.st_mtim);
    listing.winners = FoldEntries(&names);
    Take(listing, name, lookup);
    return 0;
  }

  static bool Take(const Listing& listing, const std::string& name, Lookup* lookup) {
    auto winner = listing.winners.find(name);
    if (winner == listing.winners.end()) return false;
    lookup->found = true;
    lookup->host_name = winner->second;
    return true;
  }

  // Drops the listing of the directory open on `dir_fd`, whose entry vanished.
  void Forget(int dir_fd) {
    struct stat directory;
    if (RetryInterrupted([&] { return host->FStat(dir_fd, &directory); }) == 0) {
      listings.erase(KeyOf(directory));
    }
  }

  // Enters `name`, just created in the directory open on `dir_fd`, into that
  // directory's listing. The listing stays current when nothing but this
  // creation changed the directory since it was read.
  void NoteCreated(int dir_fd, const std::string& name, const Lookup& lookup) {
    if (!lookup.directory_known) return;
    auto cached = listings.find(KeyOf(lookup.directory));
    if (cached == listings.end()) return;
    Listing& listing = cached->second;
    listing.winners[name] = name;  // a capital spelling wins over any twin
    struct stat after;
    if (!SameTime(listing.modified, lookup.directory.st_mtim)) return;
    if (RetryInterrupted([&] { return host->FStat(dir_fd, &after); }) != 0) return;
    listing.modified = after.st_mtim;
  }

  // Moves `directory` into its subdirectory `component`.
  int Descend(DirectoryHandle* directory, const NameComponent& component, int fallback) {
    for (int attempt = 0; attempt < kMaxResolveAttempts; ++attempt) {
      Lookup lookup;
      if (int condition = Find(directory->fd(), component, fallback, &lookup)) return condition;
      if (!lookup.found) return kPathNotFound;
      int fd = RetryInterrupted([&] {
        return host->OpenAt(directory->fd(), lookup.host_name.c_str(), kDirectoryFlags, 0);
      });
      if (fd == -ENOENT) {
        Forget(directory->fd());
        continue;
      }
      if (fd < 0) return ConditionForHostError(-fd, HostStep::Open, fallback);
      directory->Own(fd);
      return 0;
    }
    return kPathNotFound;
  }

  // Opens the existing entry `name` for `purpose`: 0 and `fd` set, -ENOENT
  // when it vanished, or a condition.
  int OpenExisting(int dir_fd, const std::string& name, OpenPurpose purpose, int fallback,
                   int* fd, OpenedFile* out) {
    auto open = [&](int access) {
      return RetryInterrupted([&] { return host->OpenAt(dir_fd, name.c_str(), access | kFileFlags, 0); });
    };
    if (purpose == OpenPurpose::Read || purpose == OpenPurpose::Write) {
      int result = open(purpose == OpenPurpose::Read ? O_RDONLY : O_WRONLY);
      if (result == -ENOENT) return -ENOENT;
      if (result < 0) return ConditionForHostError(-result, HostStep::Open, fallback);
      *fd = result;
      return 0;
    }
    int read_write_refusal = 0;
    int refusal = 0;
    for (int access : {O_RDWR, O_WRONLY, O_RDONLY}) {
      int result = open(access);
      if (result >= 0) {
        if (access == O_RDONLY) {
          out->writable = false;
          out->write_refusal =
              read_write_refusal == EROFS ? kPermissionDenied : kPathFileAccessError;
        }
        *fd = result;
        return 0;
      }
      if (result == -ENOENT) return -ENOENT;
      if (!IsAccessRefusal(-result)) return ConditionForHostError(-result, HostStep::Open, fallback);
      if (access == O_RDWR) read_write_refusal = -result;
      refusal = -result;
    }
    return ConditionForHostError(refusal, HostStep::Open, fallback);
  }

  // Accepts `fd` as the opened file when it is a regular file; closes it otherwise.
  int Accept(int fd, int fallback, OpenedFile* out) {
    struct stat info;
    int result = RetryInterrupted([&] { return host->FStat(fd, &info); });
    if (result < 0 || !S_ISREG(info.st_mode)) {
      host->Close(fd);
      return result < 0 ? ConditionForHostError(-result, HostStep::Open, fallback) : kPathFileAccessError;
    }
    out->fd = fd;
    out->length = info.st_size;
    return 0;
  }

  // Opens, or creates, the file `component` in the directory open on `dir_fd`.
  int OpenIn(int dir_fd, const NameComponent& component, OpenPurpose purpose, OpenedFile* out) {
    int fallback = Fallback(purpose);
    for (int attempt = 0; attempt < kMaxResolveAttempts; ++attempt) {
      Lookup lookup;
      if (int condition = Find(dir_fd, component, fallback, &lookup)) return condition;
      if (lookup.found) {
        int fd = -1;
        int result = OpenExisting(dir_fd, lookup.host_name, purpose, fallback, &fd, out);
        if (result == -ENOENT) {
          Forget(dir_fd);
          *out = OpenedFile{};
          continue;
        }
        if (result != 0) return result;
        return Accept(fd, fallback, out);
      }
      if (purpose == OpenPurpose::Read || purpose == OpenPurpose::ReadWriteExisting) {
        return kFileNotFound;
      }
      // Created under its 8.3 spelling in capitals, as the board's file
      // system would; never over an entry that appeared meanwhile.
      std::string name = HostSpelling(component.spelling);
      int access = purpose == OpenPurpose::Write ? O_WRONLY : O_RDWR;
      int fd = RetryInterrupted([&] {
        return host->OpenAt(dir_fd, name.c_str(), O_CREAT | O_EXCL | access | kFileFlags,
                            kCreateMode);
      });
      if (fd == -EEXIST) continue;
      if (fd < 0) return ConditionForHostError(-fd, HostStep::Create, fallback);
      NoteCreated(dir_fd, name, lookup);
      return Accept(fd, fallback, out);
    }
    return fallback;
  }
};

HostNames::HostNames(Host* host, int working_directory_fd, int working_directory_depth,
                     std::function<std::optional<std::string>(const std::string&)> variable)
    : state_(new State{host, working_directory_fd, working_directory_depth, std::move(variable),
                       {}}) {}

HostNames::~HostNames() = default;

int HostNames::ExpandPath(const std::string& name, ExpandedPath* out) const {
  *out = ExpandedPath{};
  if (name.empty()) return kBadFileNameOrNumber;
  std::string_view rest = name;
  char drive = kCurrentDrive;
  if (name.size() >= 2 && name[1] == ':') {
    drive = Capital(name[0]);
    rest.remove_prefix(2);
  }
  bool relative = rest.empty() || !IsSeparator(rest.front());
  int max_up_levels = 0;
  if (relative) {
    if (drive == kCurrentDrive) {
      max_up_levels = state_->working_directory_depth;
    } else if (!state_->DriveExists(drive)) {
      return kDeviceUnavailable;
    }
  } else {
    rest.remove_prefix(1);
  }

  int up_levels = 0;
  std::vector<NameComponent> directories;
  std::optional<NameComponent> file;
  for (size_t start = 0;;) {
    size_t end = rest.find_first_of("\\/", start);
    bool last = end == std::string_view::npos;
    std::string_view piece = rest.substr(start, last ? std::string_view::npos : end - start);
    if (piece == ".") {
      // dropped
    } else if (piece == "..") {
      if (!directories.empty()) {
        directories.pop_back();
      } else if (relative && up_levels < max_up_levels) {
        ++up_levels;
      } else {
        return kBadFileName;
      }
    } else if (!(last && piece.empty())) {  // a final separator ends the name as a directory
      NameComponent component;
      if (int condition = ParseComponent(piece, &component)) return condition;
      if (last) {
        file = std::move(component);
      } else {
        directories.push_back(std::move(component));
      }
    }
    if (last) break;
    start = end + 1;
  }

  if (file) {
    for (char c : file->spelling) {
      if (IsWildcard(c)) return kBadFileName;
    }
  }
  std::string text;
  text += drive;
  text += ":\\";
  for (int level = 0; level < up_levels; ++level) text += "..\\";
  for (size_t i = 0; i < directories.size(); ++i) {
    if (i > 0) text += '\\';
    text += directories[i].spelling;
  }
  if (file) {
    if (!directories.empty()) text += '\\';
    text += file->spelling;
  } else if (!directories.empty()) {
    text += '\\';
  }
  if (text.size() > kMaxPathLength) return kBadFileName;

  out->drive = drive;
  out->relative = relative;
  out->up_levels = up_levels;
  out->directories = std::move(directories);
  out->file = std::move(file);
  out->text = std::move(text);
  return 0;
}

int HostNames::OpenFile(const ExpandedPath& path, OpenPurpose purpose, OpenedFile* out) {
  *out = OpenedFile{};
  int fallback = Fallback(purpose);
  DirectoryHandle directory(state_->host);
  if (int condition = state_->OpenStart(path, fallback, &directory)) return condition;
  for (const NameComponent& component : path.directories) {
    if (int condition = state_->Descend(&directory, component, fallback)) return condition;
  }
  if (!path.file) return kPathFileAccessError;  // the name ends as a directory
  return state_->OpenIn(directory.fd(), *path.file, purpose, out);
}

}  // namespace kordelan
