#pragma once

#include <cstdint>

// A small deterministic generator (splitmix64 steps): the same draws for the same seed on every
// machine and library, which a seeded fault schedule needs to be told again from its seed.
class SplitMixRng {
  public:
    explicit SplitMixRng(uint64_t state) : state_(state) {}
    uint64_t next() {
        state_ += 0x9E3779B97F4A7C15ull;
        uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi].
    int64_t between(int64_t lo, int64_t hi) {
        return lo + static_cast<int64_t>(next() % static_cast<uint64_t>(hi - lo + 1));
    }
    bool chance(double p) { return static_cast<double>(next() >> 11) * 0x1.0p-53 < p; }

  private:
    uint64_t state_;
};
