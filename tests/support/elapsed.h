// Milliseconds since a steady-clock instant: timing tests bound a wait from both sides, and
// the wall clock may jump while they run.
#pragma once

#include <chrono>
#include <cstdint>

namespace vx::test {

inline int64_t MsSince(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

}  // namespace vx::test
