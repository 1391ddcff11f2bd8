// Finding a DOS name's entry in a host directory without regard to case,
// through a per-run cache of the directories' listings: a directory is read
// again only when it has changed since, and a settled one answers at once.
#ifndef HOSTFS_DIRECTORY_CACHE_H_
#define HOSTFS_DIRECTORY_CACHE_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "hostfs/dos_names.h"
#include "hostfs/folded_names.h"
#include "hostfs/host.h"

namespace kordelan {

// What looking a component up in a directory found.
struct Lookup {
  bool found = false;
  std::string host_name;         // the entry's own name on the host, when found
  bool listed_regular = false;   // its directory's listing gives it as a regular file
  bool directory_known = false;  // `directory` holds the fstat of the directory
  struct stat directory {};
};

// What a guess made ahead took from a listing (DirectoryCache::Snapshot):
// the spelling it found there and the entry that won it (none: the listing
// has none of the name's spellings, the first of which is `spelling`), in
// which listing as filled when.
struct ListedGuess {
  const void* listing = nullptr;
  uint64_t filling = 0;
  std::string spelling;
  std::string host_name;
};

class DirectoryCache {
 public:
  explicit DirectoryCache(Host* host) : host_(host) {}

  // Looks `component` up in the directory open on `dir_fd`: each of its host
  // spellings first as it is, then through the directory's listing. When
  // several entries differ only in case, one spelt wholly in capitals wins,
  // else the first in byte order. Returns 0 (`lookup->found` tells whether
  // there is an entry), or the negated host error of the call that failed.
  int Find(int dir_fd, const NameComponent& component, Lookup* lookup);
  // The same; a `guess` made from the very listing the lookup takes, as it
  // is now filled, is its answer without a second search.
  int Find(int dir_fd, const NameComponent& component, Lookup* lookup, const ListedGuess* guess);

  // Reads the listing of the directory open on `dir_fd` unless one that is
  // still current is cached: 0, or the negated host error (a directory that
  // cannot be listed).
  int EnsureListed(int dir_fd);

  // Drops the listing of the directory open on `dir_fd`, from which an entry
  // just found has vanished.
  void Forget(int dir_fd);

  // The descriptor `dir_fd` stays open on one directory until StopConfirming:
  // its listing is confirmed once per period of confirmations, on the first
  // lookup in it, and trusted for the rest of the period.
  void KeepConfirmed(int dir_fd);
  void StopConfirming(int dir_fd);
  // Begins a new period: each kept directory is confirmed again.
  void BeginConfirmations() { ++period_; }

  // Enters `name`, just created in the directory open on `dir_fd` that
  // `lookup` looked in, into that directory's listing. The listing stays
  // current when nothing but this creation changed the directory since it
  // was read.
  void NoteCreated(int dir_fd, const std::string& name, const Lookup& lookup);

  // A listing's entries: each name in capitals and the entry that wins it.
  using Winners = FoldedNames;
  // A listing as a lookup would take it now.
  struct Snapshot {
    const Winners* winners = nullptr;  // null: a lookup would read the directory first
    const void* listing = nullptr;
    uint64_t filling = 0;
    std::shared_ptr<const void> held;  // keeps the winners as they are while it lives
  };
  // The listing a lookup in the directory open on `dir_fd` would take its
  // entries from now (the directory confirmed as a lookup confirms it).
  // Threads other than the run's may read its winners while the run goes
  // on: a listing read again, dropped or changed after the snapshot was
  // taken becomes a new one, and the snapshot's stays as it was.
  Snapshot CurrentListing(int dir_fd);

 private:
  struct DirectoryKey {
    dev_t device;
    ino_t inode;
    bool operator==(const DirectoryKey&) const = default;
  };
  struct DirectoryKeyHash {
    size_t operator()(const DirectoryKey& key) const;
  };
  // One directory as it was read: its entries by name in capitals, each
  // mapped to the entry that wins for it.
  struct Listing {
    struct timespec modified;  // the directory's st_mtim before it was read
    // True iff the directory had been left alone for a while when it was
    // read, so that no change can hide in the same tick of its time.
    bool settled = false;
    uint64_t filling = 0;  // changes with every change to `winners`
    Winners winners;
  };

  static DirectoryKey KeyOf(const struct stat& info) { return {info.st_dev, info.st_ino}; }
  // The listing of a settled directory unchanged since it was read, or null.
  const Listing* SettledListing(const struct stat& directory) const;
  // Looks the host name `name` up as it is, then through the listing.
  int FindSpelling(int dir_fd, const std::string& name, Lookup* lookup);
  // True iff the listing of `directory` was read too soon after a change to
  // be trusted, and the directory has been left alone long enough since.
  bool HasSettledSinceRead(const struct stat& directory) const;
  // Looks `name` up in the listing of the directory described by
  // `directory`, reading it when it was never read or has changed since.
  int FindListed(int dir_fd, const struct stat& directory, const std::string& name, Lookup* lookup);
  // Reads the listing of the directory open on `dir_fd`, as `directory`
  // describes it, in place of any it had: 0, or the negated host error.
  int ReadListing(int dir_fd, const struct stat& directory);
  // True iff `listing` holds `name`; then `lookup` holds its winner.
  static bool Take(const Listing& listing, std::string_view name, Lookup* lookup);

  // The directory's fstat as its descriptor's first lookup of `period` had it.
  struct Confirmation {
    uint64_t period = 0;
    struct stat directory {};
  };
  // The fstat of the directory open on `dir_fd`, asked once per period when
  // the descriptor is kept: 0, or the negated host error.
  int StatDirectory(int dir_fd, struct stat* directory);
  // Makes the next lookup in `dir_fd` ask the host again (it has changed).
  void Unconfirm(int dir_fd);

  Host* host_;
  uint64_t fillings_ = 0;
  uint64_t period_ = 1;
  std::unordered_map<int, Confirmation> confirmations_;  // by kept descriptor
  // Every directory read in this run. Holds names only, never a descriptor.
  // A listing that a snapshot holds is never changed in place.
  std::unordered_map<DirectoryKey, std::shared_ptr<Listing>, DirectoryKeyHash> listings_;
};

}  // namespace kordelan

#endif  // HOSTFS_DIRECTORY_CACHE_H_
