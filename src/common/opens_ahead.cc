// The threads that open ahead. Within one area no lock is taken: a thread
// claims the next entry within the window by a compare-and-swap, opens and
// fstats it, and posts the outcome in the entry's slot; the run waits on a
// slot only when its outcome is not there yet. A thread that has run a
// window ahead sleeps until the run has taken half of it. The pool's lock
// is taken only when an area's entries are offered and withdrawn.
#include "common/opens_ahead.h"

#include <fcntl.h>

#include <algorithm>

#include "common/host_transfer.h"
#include "common/stop_signals.h"

namespace kordelan {

namespace {

// The flags HostNames opens an entry for reading with.
constexpr int kLookupOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY;

// A slot's outcome: not there yet, there, handed over to the run.
enum SlotState : int { kPending = 0, kOpened = 1, kHandedOver = 2 };

OpenedAhead OpenEntryAhead(Host& host, const EntryToOpen& entry) {
  OpenedAhead opened;
  opened.fd = RetryInterrupted(
      [&] { return host.OpenAt(entry.dir_fd, entry.host_name.c_str(), kLookupOpenFlags, 0); });
  if (opened.fd >= 0) {
    opened.stat_result = RetryInterrupted([&] { return host.FStat(opened.fd, &opened.info); });
  }
  return opened;
}

}  // namespace

OpensAheadPool::OpensAheadPool(Host& host, int threads) : host_(host) {
  // The threads start with the stop signals held, and keep them so: a stop
  // signal always reaches the run's own thread.
  HeldStopSignals held;
  int count = std::clamp(threads, 1, kMaxLookupThreads);
  for (int i = 0; i < count; ++i) threads_.emplace_back([this] { Serve(); });
}

OpensAheadPool::~OpensAheadPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

// Each thread: waits for entries it has not worked on yet, works on them
// until they are done or withdrawn, and waits again.
void OpensAheadPool::Serve() {
  size_t served = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || (current_ && generation_ != served); });
    if (stopping_) return;
    served = generation_;
    OpensAhead* ahead = current_;
    ++working_;
    lock.unlock();
    ahead->Work();
    lock.lock();
    if (--working_ == 0) changed_.notify_all();
  }
}

void OpensAheadPool::Offer(OpensAhead* ahead) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = ahead;
    ++generation_;
  }
  changed_.notify_all();
}

// Returns once no thread works on `ahead` any more.
void OpensAheadPool::Withdraw(OpensAhead* ahead) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (current_ == ahead) current_ = nullptr;
  changed_.wait(lock, [&] { return working_ == 0; });
}

OpensAhead::OpensAhead(OpensAheadPool& pool, size_t count, EntryFinder find, size_t window)
    : pool_(pool),
      count_(count),
      find_(std::move(find)),
      window_(std::max<size_t>(window, 2)),
      slots_(std::make_unique<Slot[]>(count_)) {
  pool_.Offer(this);
}

OpensAhead::OpensAhead(Host& host, std::vector<EntryToOpen> entries, int threads, size_t window)
    : own_pool_(std::in_place, host, threads),
      pool_(*own_pool_),
      entries_(std::move(entries)),
      count_(entries_.size()),
      find_([this](size_t index, EntryToOpen* entry) {
        *entry = entries_[index];
        return true;
      }),
      window_(std::max<size_t>(window, 2)),
      slots_(std::make_unique<Slot[]>(count_)) {
  pool_.Offer(this);
}

OpensAhead::~OpensAhead() {
  stopping_.store(true);
  MoveWindow(count_, true);
  pool_.Withdraw(this);
  for (size_t i = 0; i < count_; ++i) {
    if (slots_[i].state.load() == kOpened && slots_[i].opened.fd >= 0) {
      pool_.host().Close(slots_[i].opened.fd);
    }
  }
}

// Claims the next entry within the window into `*index`; false once every
// entry is claimed or the work is withdrawn.
bool OpensAhead::ClaimEntry(size_t* index) {
  size_t next = next_.load();
  for (;;) {
    if (stopping_.load() || next >= count_) return false;
    size_t taken_up_to = taken_up_to_.load();
    if (next >= taken_up_to + window_) {
      taken_up_to_.wait(taken_up_to);  // until the run takes half the window
      next = next_.load();
      continue;
    }
    if (next_.compare_exchange_weak(next, next + 1)) {
      *index = next;
      return true;
    }
  }
}

void OpensAhead::Work() {
  size_t index = 0;
  while (ClaimEntry(&index)) {
    Slot& slot = slots_[index];
    slot.has_entry = find_(index, &slot.entry);
    if (slot.has_entry) slot.opened = OpenEntryAhead(pool_.host(), slot.entry);
    slot.state.store(kOpened);
    slot.state.notify_one();
  }
}

// Moves the window's start to `taken_up_to` (never back); wakes the threads
// waiting on it when `wake`.
void OpensAhead::MoveWindow(size_t taken_up_to, bool wake) {
  size_t before = taken_up_to_.load();
  while (taken_up_to > before && !taken_up_to_.compare_exchange_weak(before, taken_up_to)) {
  }
  if (wake) taken_up_to_.notify_all();
}

OpenedAhead OpensAhead::Take(size_t index) {
  Slot& slot = slots_[index];
  if (slot.state.load() != kOpened) {
    MoveWindow(index, true);  // entries passed over are given up
    while (slot.state.load() == kPending) slot.state.wait(kPending);
  }
  OpenedAhead opened = slot.opened;
  slot.state.store(kHandedOver);
  MoveWindow(index + 1, (index + 1) % (window_ / 2) == 0);
  return opened;
}

}  // namespace kordelan
