// Opens made ahead of the lookups that need them: a few threads open the
// files a run will look up next (read-only, as a lookup opens them) and
// fstat them, while the run takes the outcomes strictly in order. Only
// reads: no file is written, created or removed.
//
// The threads live as long as their `OpensAheadPool`, which a run keeps
// from its first area to its end; each area's entries are one
// `OpensAhead`, which the pool's threads work on while it lasts.
#ifndef HOSTFS_OPENS_AHEAD_H_
#define HOSTFS_OPENS_AHEAD_H_

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hostfs/directory_cache.h"
#include "hostfs/host.h"

namespace kordelan {

constexpr int kMaxLookupThreads = 16;
constexpr size_t kCacheLine = 64;  // bytes

// One entry to open: `host_name` in the directory open on `dir_fd`.
struct EntryToOpen {
  int dir_fd = -1;
  std::string host_name;
  ListedGuess guess;  // how it was found ahead in a listing, if it was
};

// What opening it ahead gave: the descriptor, or the negated host error of
// the open; and, for a descriptor, its fstat's result (0, or the negated
// error) and what it told.
struct OpenedAhead {
  int fd = -1;
  int stat_result = 0;
  struct stat info {};
};

class OpensAhead;

// The threads that open ahead, started once and given one `OpensAhead` at
// a time.
class OpensAheadPool {
 public:
  // `threads` is clamped to 1 to kMaxLookupThreads.
  OpensAheadPool(Host& host, int threads);
  // Stops and joins the threads; no `OpensAhead` of it may be left.
  ~OpensAheadPool();
  OpensAheadPool(const OpensAheadPool&) = delete;
  OpensAheadPool& operator=(const OpensAheadPool&) = delete;

  Host& host() { return host_; }
  int threads() const { return static_cast<int>(threads_.size()); }

 private:
  friend class OpensAhead;

  void Serve();
  void Offer(OpensAhead* ahead);
  void Withdraw(OpensAhead* ahead);

  Host& host_;
  std::mutex mutex_;
  std::condition_variable changed_;
  OpensAhead* current_ = nullptr;  // the entries the threads work on
  size_t generation_ = 0;          // counts the entries offered
  int working_ = 0;                // threads inside `current_`
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Finds the entry to open for item `index`: true and `*entry` set, or false
// when the item has none. Called on the pool's threads, several at once.
using EntryFinder = std::function<bool(size_t index, EntryToOpen* entry)>;

class OpensAhead {
 public:
  // Has the threads of `pool` find and open the entries of `count` items in
  // order, at most `window` of them ahead of the last one taken, so that
  // only so many descriptors are held at once.
  OpensAhead(OpensAheadPool& pool, size_t count, EntryFinder find, size_t window);
  // The same for `entries` as they are, on a pool of `threads` threads of
  // its own.
  OpensAhead(Host& host, std::vector<EntryToOpen> entries, int threads, size_t window);
  // Stops the threads' work on it and closes every descriptor not taken.
  ~OpensAhead();
  OpensAhead(const OpensAhead&) = delete;
  OpensAhead& operator=(const OpensAhead&) = delete;

  // Waits until entry `index` (taken in rising order) is opened and hands
  // its outcome over: its descriptor is the caller's from now on. Entries
  // passed over are given up.
  OpenedAhead Take(size_t index);
  // Hands descriptor `fd`, which the run used for item `index`, to the
  // threads to close; at most one for each item, in rising order of items.
  void CloseLater(size_t index, int fd);
  // Waits until the descriptor handed over for item `index` is closed: the
  // close's result, 0 or the negated host error.
  int CloseResult(size_t index);

  // The entry item `index` had, once taken; null when it had none.
  const EntryToOpen* TakenEntry(size_t index) const {
    return slots_[index].has_entry ? &slots_[index].entry : nullptr;
  }

 private:
  friend class OpensAheadPool;

  // One entry's outcome and whether it is there yet.
  struct Slot {
    bool has_entry = false;
    EntryToOpen entry;
    OpenedAhead opened;
    std::atomic<int> state{0};  // a SlotState
    int close_fd = -1;
    int close_result = 0;
    std::atomic<int> closed{0};  // 1 once `close_fd` is closed
  };
  // What a thread does next: close a descriptor the run handed over, or
  // find and open an item's entry.
  struct Job {
    bool close = false;
    size_t index = 0;
  };

  void Work();
  void OpenItem(size_t index);
  bool ClaimJob(Job* job);
  void CloseFor(size_t index);
  // Moves the window's start to `taken_up_to` (never back) and signals.
  void MoveWindow(size_t taken_up_to);
  // Lets the threads see every descriptor handed over so far, and signals.
  void PostCloses();
  void Signal();

  std::optional<OpensAheadPool> own_pool_;
  OpensAheadPool& pool_;
  const std::vector<EntryToOpen> entries_;  // as given, for the second constructor
  const size_t count_;
  const EntryFinder find_;
  const size_t window_;
  const std::unique_ptr<Slot[]> slots_;
  const std::unique_ptr<size_t[]> closes_;  // the items whose descriptors are handed over
  // Each on a cache line of its own: the run writes the first two, the
  // threads the next two, and a line written by both would travel between
  // their cores at every lookup.
  alignas(kCacheLine) std::atomic<size_t> taken_up_to_{0};    // entries before it are done with
  alignas(kCacheLine) std::atomic<size_t> closes_posted_{0};  // descriptors handed over to close
  size_t closes_handed_ = 0;  // the run's own count: those posted, and a few more
  alignas(kCacheLine) std::atomic<size_t> next_{0};            // the next entry a thread claims
  alignas(kCacheLine) std::atomic<size_t> closes_claimed_{0};  // of those, claimed by a thread
  alignas(kCacheLine) std::atomic<uint32_t> signal_{0};  // changed whenever there may be new work
  std::atomic<bool> stopping_{false};
};

}  // namespace kordelan

#endif  // HOSTFS_OPENS_AHEAD_H_
