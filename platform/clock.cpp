#include "clock.h"

#include <ctime>

namespace vx {

uint32_t SystemClock::TickCount() const {
  timespec ts{};
  // Boot time keeps counting through suspend, as an uptime counter should.
  clock_gettime(CLOCK_BOOTTIME, &ts);
  uint64_t ms =
      static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

WallTime SystemClock::Now() const {
  return std::chrono::system_clock::now();
}

const Clock& DefaultClock() {
  static const SystemClock clock;
  return clock;
}

}  // namespace vx
