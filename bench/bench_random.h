// The benchmark's random numbers: SplitMix64, small, fast and the same on
// every host, so that a board drawn from a seed is the same bytes each time.
#ifndef BENCH_BENCH_RANDOM_H_
#define BENCH_BENCH_RANDOM_H_

#include <cstddef>
#include <cstdint>

class BenchRandom {
 public:
  explicit BenchRandom(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint64_t Below(uint64_t bound) { return Next() % bound; }
  template <typename T, size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(N)];
  }

 private:
  uint64_t state_;
};

#endif  // BENCH_BENCH_RANDOM_H_
