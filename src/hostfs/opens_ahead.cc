// The threads that open ahead. Within one area no lock is taken: a thread
// claims the next item within the window by a compare-and-swap, finds its
// entry, opens and fstats it, and posts the outcome in the item's slot; the
// run waits on a slot only when a thread is at it, and does an item no
// thread has come to itself. The descriptors the run is done with come
// back the same way to be closed, before any new open. A thread with
// nothing to do sleeps until the run signals more work: a quarter of the
// window taken, a few descriptors to close, or a wait of its own. The
// pool's lock is taken only when an area's items are offered and
// withdrawn.
#include "hostfs/opens_ahead.h"

#include "hostfs/speed_switches.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "hostfs/host_transfer.h"
#include "hostfs/stop_signals.h"

namespace kordelan {

namespace {

// The flags HostNames opens an entry for reading with.
constexpr int kLookupOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY;

// A slot's outcome: not there yet, there, handed over to the run.
enum SlotState : int { kPending = 0, kOpened = 1, kHandedOver = 2 };

// How many descriptors the run hands over before it signals the threads,
// and in how many parts of the window it signals that the window moved.
constexpr size_t kClosesPerSignal = 16;
constexpr size_t kWindowSignals = 4;
constexpr size_t kSlotsFetchedAhead = 4;  // slots the run asks for ahead of its take

// True iff an open failed only because this process holds too many files,
// which the threads' own descriptors may have caused: the lookup then opens
// the file itself, as it would have without them.
bool TooManyFiles(const OpenedAhead& opened) {
  return opened.fd == -EMFILE || opened.fd == -ENFILE;
}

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
      slots_(std::make_unique<Slot[]>(count_)),
      closes_(std::make_unique<size_t[]>(count_)) {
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
      slots_(std::make_unique<Slot[]>(count_)),
      closes_(std::make_unique<size_t[]>(count_)) {
  pool_.Offer(this);
}

OpensAhead::~OpensAhead() {
  stopping_.store(true);
  signal_.fetch_add(1);
  signal_.notify_all();
  pool_.Withdraw(this);
  for (size_t i = 0; i < count_; ++i) {
    if (slots_[i].state.load() == kOpened && slots_[i].opened.fd >= 0) {
      pool_.host().Close(slots_[i].opened.fd);
    }
  }
  // Descriptors handed over that no thread came to.
  for (size_t c = closes_claimed_.load(); c < closes_handed_; ++c) {
    pool_.host().Close(slots_[closes_[c]].close_fd);
  }
}

// Wakes one sleeping thread; a thread that finds more work than it takes
// wakes the next, so that only as many wake as there is work for.
void OpensAhead::Signal() {
  signal_.fetch_add(1);
  signal_.notify_one();
}

// Claims the next job into `*job`: a descriptor to close first, then an
// entry within the window; false once the work is withdrawn.
bool OpensAhead::ClaimJob(Job* job) {
  for (;;) {
    const uint32_t seen = signal_.load();
    if (stopping_.load()) return false;
    size_t close = closes_claimed_.load();
    size_t next = next_.load();
    const bool can_open = next < count_ && next < taken_up_to_.load() + window_;
    if (close < closes_posted_.load()) {
      if (closes_claimed_.compare_exchange_weak(close, close + 1)) {
        *job = {true, closes_[close]};
        if (can_open || close + 1 < closes_posted_.load()) Signal();
        return true;
      }
      continue;
    }
    if (can_open) {
      if (next_.compare_exchange_weak(next, next + 1)) {
        *job = {false, next};
        if (next + 1 < count_ && next + 1 < taken_up_to_.load() + window_) Signal();
        return true;
      }
      continue;
    }
    signal_.wait(seen);  // until the run signals more work
  }
}

void OpensAhead::CloseFor(size_t index) {
  Slot& slot = slots_[index];
  slot.close_result = pool_.host().Close(slot.close_fd);
  slot.closed.store(1);
  slot.closed.notify_one();
}

void OpensAhead::Work() {
  Job job;
  while (ClaimJob(&job)) {
    if (job.close) {
      CloseFor(job.index);
      continue;
    }
    OpenItem(job.index);
  }
}

void OpensAhead::OpenItem(size_t index) {
  Slot& slot = slots_[index];
  slot.has_entry = find_(index, &slot.entry);
  if (slot.has_entry && !slot.entry.host_name.empty()) {
    slot.opened = OpenEntryAhead(pool_.host(), slot.entry);
    if (TooManyFiles(slot.opened)) slot.has_entry = false;
  }
  slot.state.store(kOpened);
  slot.state.notify_one();
}

void OpensAhead::MoveWindow(size_t taken_up_to) {
  // Only the run moves it: no other write can come between.
  if (taken_up_to > taken_up_to_.load()) taken_up_to_.store(taken_up_to);
  Signal();
}

OpenedAhead OpensAhead::Take(size_t index) {
  Slot& slot = slots_[index];
  // The slots a few ahead were written on other cores: asked for now, they
  // are in by the time the run takes them.
  if (index + kSlotsFetchedAhead < count_ && IsTrickOn(SpeedTrick::MemoryPrefetch)) {
    const Slot& ahead = slots_[index + kSlotsFetchedAhead];
    __builtin_prefetch(&ahead.state);
    __builtin_prefetch(&ahead.opened);
    __builtin_prefetch(&ahead.entry);
  }
  if (slot.state.load() != kOpened) {
    MoveWindow(index);  // entries passed over are given up
    // No thread has come to it yet: the run does it itself, not waiting
    // for one to wake.
    size_t next = index;
    if (next_.compare_exchange_strong(next, index + 1)) OpenItem(index);
    while (slot.state.load() == kPending) slot.state.wait(kPending);
  }
  OpenedAhead opened = slot.opened;
  slot.state.store(kHandedOver);
  // The threads see the window move in steps: a line the threads read
  // written at every lookup would travel between the cores at every one.
  if ((index + 1) % std::max<size_t>(window_ / kWindowSignals, 1) == 0) MoveWindow(index + 1);
  return opened;
}

void OpensAhead::CloseLater(size_t index, int fd) {
  const size_t handed = closes_handed_;
  if (handed >= window_) CloseResult(closes_[handed - window_]);  // so many held at most
  slots_[index].close_fd = fd;
  closes_[handed] = index;
  closes_handed_ = handed + 1;
  if (closes_handed_ % kClosesPerSignal == 0) PostCloses();
}

void OpensAhead::PostCloses() {
  closes_posted_.store(closes_handed_);
  Signal();
}

int OpensAhead::CloseResult(size_t index) {
  Slot& slot = slots_[index];
  if (slot.closed.load() == 0) {
    PostCloses();
    while (slot.closed.load() == 0) slot.closed.wait(0);
  }
  return slot.close_result;
}

}  // namespace kordelan
