// The fuzzer's random numbers: a small generator whose whole state is one
// 64-bit word, so that a script is fixed by the run's seed and its index.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class FuzzRandom {
 public:
  explicit FuzzRandom(uint64_t seed) : state_(seed) {}
  // The generator of script `index` of the run with `seed`.
  static FuzzRandom ForScript(uint64_t seed, uint64_t index) {
    FuzzRandom r(seed * 0x9E3779B97F4A7C15ull + index);
    r.Next();
    return r;
  }
  uint64_t Next() {  // splitmix64
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0..n-1 (0 when n is 0).
  uint32_t Below(uint32_t n) { return n ? uint32_t(Next() % n) : 0; }
  bool Chance(uint32_t percent) { return Below(100) < percent; }
  template <class T> const T &Pick(const std::vector<T> &v) { return v[Below(uint32_t(v.size()))]; }
  template <class T, size_t N> const T &Pick(const T (&v)[N]) { return v[Below(uint32_t(N))]; }

 private:
  uint64_t state_;
};
