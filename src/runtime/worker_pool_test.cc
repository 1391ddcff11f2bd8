/*
 * Runs jobs of several sizes through pools of several sizes and counts the calls made for each
 * item.
 */
#include "runtime/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace kordelan {
namespace {

TEST(WorkerPool, DoesEveryItemOfEachJobOnceAndReturnsWhenAllAreDone) {
  for (int threads : {1, 2, 8}) {
    WorkerPool pool(threads);
    // One pool serves all four jobs in turn, the empty one first, so state left over from a job
    // would show in the next.
    for (size_t count : {0u, 1u, 7u, 1000u}) {
      // The counters are atomic because items run on several threads at once.
      std::vector<std::atomic<int>> done(count);
      pool.Run(count, [&](size_t i) { ++done[i]; });
      for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(done[i].load(), 1) << threads << " threads, item " << i << " of " << count;
      }
    }
  }
}

}  // namespace
}  // namespace kordelan
