// The pool's threads wait for a job, take its items one by one under the
// lock and do them outside it; the caller takes items too, then waits for
// the last to be done.
#include "runtime/worker_pool.h"

namespace kordelan {

WorkerPool::WorkerPool(int threads) {
  for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  job_ready_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void WorkerPool::TakeItems(std::unique_lock<std::mutex>& lock) {
  while (job_ != nullptr && next_ < count_) {
    const size_t item = next_++;
    ++busy_;
    const std::function<void(size_t)>& job = *job_;
    lock.unlock();
    job(item);
    lock.lock();
    if (--busy_ == 0 && next_ >= count_) job_done_.notify_all();
  }
}

void WorkerPool::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  unsigned seen = generation_;
  for (;;) {
    job_ready_.wait(lock, [&] { return stopping_ || generation_ != seen; });
    if (stopping_) return;
    seen = generation_;
    TakeItems(lock);
  }
}

void WorkerPool::Run(size_t count, const std::function<void(size_t)>& job) {
  std::unique_lock<std::mutex> lock(mutex_);
  job_ = &job;
  count_ = count;
  next_ = 0;
  ++generation_;
  job_ready_.notify_all();
  TakeItems(lock);
  job_done_.wait(lock, [&] { return busy_ == 0 && next_ >= count_; });
  job_ = nullptr;
}

}  // namespace kordelan
