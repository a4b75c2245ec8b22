#pragma once
// The demo library's random numbers: the same on every build and platform.
#include <cstdint>

// A small deterministic generator (xorshift32), so every build gives the same songs.
struct DemoRng {
  std::uint32_t state;
  explicit DemoRng(std::uint32_t seed) : state(seed * 2654435761u + 0x9E3779B9u) {
    if (state == 0) state = 1;
    for (int i = 0; i < 4; ++i) Next();
  }
  std::uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  // A value from lo to hi, both included.
  int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<std::uint32_t>(hi - lo + 1)); }
  bool Chance(int percent) { return Range(0, 99) < percent; }
};
