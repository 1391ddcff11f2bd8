// The threads that open ahead: each takes the next entry within the window,
// opens and fstats it outside the lock, and posts the outcome.
#include "common/opens_ahead.h"

#include <fcntl.h>

#include <algorithm>

#include "common/host_transfer.h"

namespace kordelan {

namespace {

// The flags HostNames opens an entry for reading with.
constexpr int kLookupOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY;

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

OpensAhead::OpensAhead(Host& host, std::vector<EntryToOpen> entries, int threads, size_t window)
    : host_(host),
      entries_(std::move(entries)),
      window_(std::max<size_t>(window, 1)),
      outcomes_(entries_.size()),
      done_(entries_.size(), 0),
      taken_(entries_.size(), 0) {
  int count = std::clamp(threads, 1, kMaxLookupThreads);
  for (int i = 0; i < count; ++i) threads_.emplace_back([this] { Work(); });
}

OpensAhead::~OpensAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  for (size_t i = 0; i < outcomes_.size(); ++i) {
    if (done_[i] && !taken_[i] && outcomes_[i].fd >= 0) host_.Close(outcomes_[i].fd);
  }
}

void OpensAhead::Work() {
  for (;;) {
    size_t index;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] {
        return stopping_ || (next_ < entries_.size() && next_ < taken_up_to_ + window_);
      });
      if (stopping_ || next_ >= entries_.size()) return;
      index = next_++;
    }
    OpenedAhead opened = OpenEntryAhead(host_, entries_[index]);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      outcomes_[index] = opened;
      done_[index] = 1;
    }
    changed_.notify_all();
  }
}

OpenedAhead OpensAhead::Take(size_t index) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Entries passed over are given up: their descriptors close at the end.
  taken_up_to_ = std::max(taken_up_to_, index);
  changed_.notify_all();
  changed_.wait(lock, [&] { return done_[index] != 0; });
  taken_[index] = 1;
  taken_up_to_ = std::max(taken_up_to_, index + 1);
  OpenedAhead opened = outcomes_[index];
  lock.unlock();
  changed_.notify_all();
  return opened;
}

}  // namespace kordelan
