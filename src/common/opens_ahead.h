// Opens made ahead of the lookups that need them: a few threads open the
// files a run will look up next (read-only, as a lookup opens them) and
// fstat them, while the run takes the outcomes strictly in order. Only
// reads: no file is written, created or removed.
#ifndef COMMON_OPENS_AHEAD_H_
#define COMMON_OPENS_AHEAD_H_

#include <sys/stat.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/host.h"

namespace kordelan {

constexpr int kMaxLookupThreads = 16;

// One entry to open: `host_name` in the directory open on `dir_fd`.
struct EntryToOpen {
  int dir_fd = -1;
  std::string host_name;
};

// What opening it ahead gave: the descriptor, or the negated host error of
// the open; and, for a descriptor, its fstat's result (0, or the negated
// error) and what it told.
struct OpenedAhead {
  int fd = -1;
  int stat_result = 0;
  struct stat info {};
};

class OpensAhead {
 public:
  // Starts `threads` threads (at least 1) that open `entries` in order, at
  // most `window` of them ahead of the last one taken, so that only so many
  // descriptors are held at once.
  OpensAhead(Host& host, std::vector<EntryToOpen> entries, int threads, size_t window);
  // Stops the threads and closes every descriptor that was not taken.
  ~OpensAhead();
  OpensAhead(const OpensAhead&) = delete;
  OpensAhead& operator=(const OpensAhead&) = delete;

  // Waits until entry `index` (taken in rising order) is opened and hands
  // its outcome over: its descriptor is the caller's from now on.
  OpenedAhead Take(size_t index);
  const EntryToOpen& entry(size_t index) const { return entries_[index]; }

 private:
  void Work();

  Host& host_;
  const std::vector<EntryToOpen> entries_;
  const size_t window_;
  std::vector<OpenedAhead> outcomes_;
  std::vector<char> done_;   // per entry: its outcome is there
  std::vector<char> taken_;  // per entry: handed over
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t next_ = 0;         // the next entry a thread opens
  size_t taken_up_to_ = 0;  // entries before this one are handed over or passed
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace kordelan

#endif  // COMMON_OPENS_AHEAD_H_
