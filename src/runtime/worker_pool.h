// A few threads kept for the run, which take the items of one job at a
// time: each item is done once, on any of them or on the caller's own
// thread, and Run returns when all are done.
#ifndef RUNTIME_WORKER_POOL_H_
#define RUNTIME_WORKER_POOL_H_

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kordelan {

class WorkerPool {
 public:
  // `threads` in all, the caller's counted: threads - 1 are started.
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int threads() const { return static_cast<int>(workers_.size()) + 1; }

  // Calls `job(i)` for each i below `count`, on the pool's threads and the
  // caller's, and returns once every call has returned.
  void Run(size_t count, const std::function<void(size_t)>& job);

 private:
  void Work();
  // Takes and does items of the current job until none is left.
  void TakeItems(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable job_ready_;
  std::condition_variable job_done_;
  const std::function<void(size_t)>* job_ = nullptr;
  size_t count_ = 0;
  size_t next_ = 0;
  size_t busy_ = 0;          // items taken and not yet done
  unsigned generation_ = 0;  // which job the workers last saw
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace kordelan

#endif  // RUNTIME_WORKER_POOL_H_
