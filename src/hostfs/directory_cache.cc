// Lookups of DOS names in host directories. A name is asked of the host as
// it is spelt first; only when that misses is the directory's listing used,
// read once per run and read again only after the directory has changed.
#include "hostfs/directory_cache.h"

#include <fcntl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "hostfs/host_transfer.h"

namespace kordelan {

namespace {

// How long a directory must have been left unchanged before its listing may
// answer a lookup without asking the host first.
constexpr time_t kSettledSeconds = 2;
constexpr uint64_t kHashMix = 0x9E3779B97F4A7C15ull;

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// True iff a directory last changed at `modified` had settled by now.
bool HasSettled(const struct timespec& modified) {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec - modified.tv_sec > kSettledSeconds;
}

// Folds every entry in one pass, keeping for each folded name the first
// entry in byte order, marked when the listing gives it as a regular file.
// Capitals sort before small letters, so an entry spelt wholly in capitals
// is always that first one: it wins over its twins.
FoldedNames FoldEntries(const std::vector<std::string>& names, const std::vector<bool>& regular) {
  size_t name_bytes = 0;
  for (const std::string& name : names) name_bytes += 2 * name.size();  // its key and itself
  FoldedNames winners;
  winners.Reserve(names.size(), name_bytes);
  std::string key;  // each name in capitals, its room kept from name to name
  for (size_t i = 0; i < names.size(); ++i) {
    AssignDosCapitals(names[i], &key);
    winners.EnterLeast(key, names[i], i < regular.size() && regular[i]);
  }
  return winners;
}

}  // namespace

size_t DirectoryCache::DirectoryKeyHash::operator()(const DirectoryKey& key) const {
  uint64_t mixed = static_cast<uint64_t>(key.device) * kHashMix;
  return std::hash<uint64_t>()(mixed ^ static_cast<uint64_t>(key.inode));
}

void DirectoryCache::KeepConfirmed(int dir_fd) { confirmations_[dir_fd] = Confirmation{}; }

void DirectoryCache::StopConfirming(int dir_fd) { confirmations_.erase(dir_fd); }

void DirectoryCache::Unconfirm(int dir_fd) {
  auto kept = confirmations_.find(dir_fd);
  if (kept != confirmations_.end()) kept->second.period = 0;
}

int DirectoryCache::StatDirectory(int dir_fd, struct stat* directory) {
  auto kept = confirmations_.find(dir_fd);
  if (kept != confirmations_.end() && kept->second.period == period_) {
    *directory = kept->second.directory;
    return 0;
  }
  int result = RetryInterrupted([&] { return host_->FStat(dir_fd, directory); });
  if (result == 0 && kept != confirmations_.end()) {
    kept->second = {period_, *directory};
  }
  return result;
}

int DirectoryCache::Find(int dir_fd, const NameComponent& component, Lookup* lookup) {
  return Find(dir_fd, component, lookup, nullptr);
}

int DirectoryCache::Find(int dir_fd, const NameComponent& component, Lookup* lookup,
                         const ListedGuess* guess) {
  int result = StatDirectory(dir_fd, &lookup->directory);
  if (result < 0) return result;
  const Listing* listing = SettledListing(lookup->directory);
  if (listing == nullptr && HasSettledSinceRead(lookup->directory) &&
      ReadListing(dir_fd, lookup->directory) == 0) {
    listing = SettledListing(lookup->directory);  // read again, it answers from now on
  }
  lookup->directory_known = true;
  const HostSpellingList spellings = HostSpellings(component);
  if (listing != nullptr) {
    if (guess != nullptr && guess->listing == listing && guess->filling == listing->filling &&
        std::find(spellings.begin(), spellings.end(), guess->spelling) != spellings.end()) {
      // The search below, made already on the same entries.
      lookup->found = !guess->host_name.empty();
      lookup->host_name = guess->host_name;
      return 0;
    }
    // Its winners are what the host would give.
    for (std::string_view name : spellings) {
      if (!name.empty() && Take(*listing, name, lookup)) break;
    }
    return 0;
  }
  for (std::string_view name : spellings) {
    if (name.empty()) continue;  // an empty component names no entry
    int result = FindSpelling(dir_fd, std::string(name), lookup);
    if (result < 0 || lookup->found) return result;
  }
  return 0;
}

DirectoryCache::Snapshot DirectoryCache::CurrentListing(int dir_fd) {
  struct stat directory;
  if (StatDirectory(dir_fd, &directory) < 0) return {};
  auto cached = listings_.find(KeyOf(directory));
  if (cached == listings_.end() || !SameTime(cached->second->modified, directory.st_mtim)) {
    return {};
  }
  const std::shared_ptr<Listing>& listing = cached->second;
  return {&listing->winners, listing.get(), listing->filling, listing};
}

const DirectoryCache::Listing* DirectoryCache::SettledListing(const struct stat& directory) const {
  auto cached = listings_.find(KeyOf(directory));
  if (cached == listings_.end() || !cached->second->settled) return nullptr;
  if (!SameTime(cached->second->modified, directory.st_mtim)) return nullptr;
  return cached->second.get();
}

bool DirectoryCache::HasSettledSinceRead(const struct stat& directory) const {
  auto cached = listings_.find(KeyOf(directory));
  return cached != listings_.end() && !cached->second->settled &&
         SameTime(cached->second->modified, directory.st_mtim) && HasSettled(directory.st_mtim);
}

int DirectoryCache::FindSpelling(int dir_fd, const std::string& name, Lookup* lookup) {
  struct stat info;
  // An entry counts whatever it is, as in the listing: a link is not followed.
  int result = RetryInterrupted(
      [&] { return host_->FStatAt(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW); });
  if (result == 0) {
    lookup->found = true;
    lookup->host_name = name;
    return 0;
  }
  if (result != -ENOENT) return result;
  return FindListed(dir_fd, lookup->directory, name, lookup);
}

int DirectoryCache::EnsureListed(int dir_fd) {
  struct stat directory;
  int result = RetryInterrupted([&] { return host_->FStat(dir_fd, &directory); });
  if (result < 0) return result;
  auto cached = listings_.find(KeyOf(directory));
  if (cached != listings_.end() && SameTime(cached->second->modified, directory.st_mtim)) return 0;
  Lookup unused;
  return FindListed(dir_fd, directory, std::string(), &unused);
}

int DirectoryCache::FindListed(int dir_fd, const struct stat& directory, const std::string& name,
                               Lookup* lookup) {
  DirectoryKey key = KeyOf(directory);
  auto cached = listings_.find(key);
  if (cached != listings_.end()) {
    if (Take(*cached->second, name, lookup)) return 0;
    // Missing as read; confirmed only while the directory is unchanged.
    if (SameTime(cached->second->modified, directory.st_mtim)) return 0;
  }
  if (int result = ReadListing(dir_fd, directory); result < 0) return result;
  Take(*listings_[key], name, lookup);
  return 0;
}

int DirectoryCache::ReadListing(int dir_fd, const struct stat& directory) {
  std::vector<std::string> names;
  std::vector<bool> regular;
  int result = RetryInterrupted([&] { return host_->ReadDirectory(dir_fd, &names, &regular); });
  if (result < 0) return result;
  auto listing = std::make_shared<Listing>();  // a new one: snapshots keep the old
  listing->modified = directory.st_mtim;
  listing->settled = HasSettled(directory.st_mtim);
  listing->filling = ++fillings_;
  listing->winners = FoldEntries(names, regular);
  listings_[KeyOf(directory)] = std::move(listing);
  return 0;
}

bool DirectoryCache::Take(const Listing& listing, std::string_view name, Lookup* lookup) {
  std::string_view winner;
  bool regular = false;
  if (!listing.winners.Find(name, &winner, &regular)) return false;
  lookup->found = true;
  lookup->host_name = winner;
  lookup->listed_regular = regular;
  return true;
}

void DirectoryCache::Forget(int dir_fd) {
  Unconfirm(dir_fd);
  struct stat directory;
  if (RetryInterrupted([&] { return host_->FStat(dir_fd, &directory); }) == 0) {
    listings_.erase(KeyOf(directory));
  }
}

void DirectoryCache::NoteCreated(int dir_fd, const std::string& name, const Lookup& lookup) {
  Unconfirm(dir_fd);
  if (!lookup.directory_known) return;
  auto cached = listings_.find(KeyOf(lookup.directory));
  if (cached == listings_.end()) return;
  // A copy, when a snapshot holds this listing: its readers keep theirs.
  if (cached->second.use_count() > 1) cached->second = std::make_shared<Listing>(*cached->second);
  Listing& listing = *cached->second;
  listing.winners.Enter(name, name, /*marked=*/true);  // a capital spelling wins over any twin
  listing.filling = ++fillings_;
  if (!SameTime(listing.modified, lookup.directory.st_mtim)) return;
  struct stat after;
  if (RetryInterrupted([&] { return host_->FStat(dir_fd, &after); }) != 0) return;
  listing.modified = after.st_mtim;
}

}  // namespace kordelan
