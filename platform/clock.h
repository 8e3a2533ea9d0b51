// Time as the program sees it: the 32-bit millisecond tick and the wall clock. Code that
// compares times takes a Clock, so tests can set the time and jump across the tick's wrap.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace vx {

using WallTime = std::chrono::system_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since boot, truncated to 32 bits: wraps after about 49.7 days.
  virtual uint32_t TickCount() const = 0;
  virtual WallTime Now() const = 0;
};

// Ticks wrap, so an elapsed time is always the difference modulo 2^32.
inline uint32_t TickDiff(uint32_t later, uint32_t earlier) {
  return later - earlier;
}

class SystemClock final : public Clock {
 public:
  uint32_t TickCount() const override;
  WallTime Now() const override;
};

const Clock& DefaultClock();

// A clock that moves only when told; safe to read from several threads.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(uint32_t tick = 0, WallTime now = WallTime{}) : tick_(tick), now_(now) {}
  uint32_t TickCount() const override { return tick_.load(); }
  WallTime Now() const override { return now_.load(); }
  void SetTick(uint32_t tick) { tick_.store(tick); }
  void Advance(uint32_t ms) {
    tick_.fetch_add(ms);
    now_.store(now_.load() + std::chrono::milliseconds(ms));
  }
  void SetNow(WallTime now) { now_.store(now); }

 private:
  std::atomic<uint32_t> tick_;
  std::atomic<WallTime> now_;
};

}  // namespace vx
