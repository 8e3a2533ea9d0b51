/*
 * Limits refusal log lines in fixed one-second windows under one mutex: Refused counts each
 * refusal against the current window, and TakeLeftOut hands back the withheld count once its
 * window has ended, or at once when final.
 */
#include "service/http/refusallog.h"

#include "platform/clock.h"

namespace vx {

uint64_t RefusalLog::TakeIfSecondEnded(uint32_t tick) {
  // The first call opens a window; later calls reset it only after 1000 ms.
  if (started_ && TickDiff(tick, second_start_) < 1000) return 0;
  started_ = true;
  second_start_ = tick;
  written_ = 0;
  const uint64_t n = left_out_;
  left_out_ = 0;
  return n;
}

RefusalLog::Decision RefusalLog::Refused(uint32_t tick) {
  std::lock_guard<std::mutex> lock(lock_);
  Decision d;
  d.left_out = TakeIfSecondEnded(tick);
  if (written_ < kLinesPerSecond) {
    ++written_;
    d.write = true;
  } else {
    ++left_out_;
  }
  return d;
}

uint64_t RefusalLog::TakeLeftOut(uint32_t tick, bool final) {
  std::lock_guard<std::mutex> lock(lock_);
  if (final) {
    const uint64_t n = left_out_;
    left_out_ = 0;
    return n;
  }
  if (left_out_ == 0) return 0;
  return TakeIfSecondEnded(tick);
}

}  // namespace vx
