// The check cycle's workers: one thread per event and tick, and the wait for them.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/clock.h"
#include "service/log/servicelog.h"
#include "shared/events.h"

namespace vx {

class CheckCycle {
 public:
  static constexpr uint32_t kWaitLimitMs = 60000;
  // Small stacks keep a thousand parallel workers cheap; sensors, the mail client and TLS
  // all fit well within this.
  static constexpr size_t kWorkerStackBytes = 512 * 1024;

  CheckCycle(TServiceEventListe& events, ServiceLog& log, const Clock& clock,
             std::function<void(int)> check_event, uint32_t wait_limit_ms = kWaitLimitMs);

  // One worker for event i, detached; it frees itself when done.
  void StartWorker(int i);
  void AddThreadCount(int delta);
  int32_t GetThreadCount();
  // Events whose worker mark is set.
  int32_t RunningWorkerCount() const;

  // The worker part of a tick: start every event's worker, wait for them up to the limit,
  // log the outcome.
  void RunTick();

  // The body of one worker (public for tests that run it on their own thread).
  void ExecuteWorker(int i);

 private:
  TServiceEventListe& events_;
  ServiceLog& log_;
  const Clock& clock_;
  std::function<void(int)> check_event_;
  uint32_t wait_limit_ms_;
  int32_t thread_count_ = 0;  // guarded by the log lock
};

}  // namespace vx
