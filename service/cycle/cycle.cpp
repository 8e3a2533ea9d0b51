/*
 * Runs one detached thread per event on each tick and waits a bounded time for all of them.
 * StartWorker marks an event as busy under its WorkerMarkLock before spawning the thread. That
 * mark is RunningWorkers plus a nonzero ThreadStartTime. WorkerMain takes over the heap start
 * record and calls ExecuteWorker, which runs the check callback and clears the mark when the
 * event's last worker ends. RunTick starts every worker, then polls RunningWorkerCount every 10 ms
 * until it is zero or the limit passes. A separate global thread count is kept under the log's
 * recursive lock.
 */
#include "service/cycle/cycle.h"

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <memory>
#include <thread>

namespace vx {
namespace {

// Milliseconds since the clock's epoch, stored as the busy mark; zero is kept to mean that no
// worker runs.
int64_t EpochMs(WallTime t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// Passed to the new thread through a void pointer; after a successful pthread_create, WorkerMain
// owns and deletes it.
struct WorkerStart {
  CheckCycle* cycle;
  int index;
};

void* WorkerMain(void* arg) {
  std::unique_ptr<WorkerStart> start(static_cast<WorkerStart*>(arg));
  // No exception may leave a pthread start routine, so anything ExecuteWorker still throws is
  // dropped here.
  try {
    start->cycle->ExecuteWorker(start->index);
  } catch (...) {
  }
  return nullptr;
}

}  // namespace

CheckCycle::CheckCycle(TServiceEventListe& events, ServiceLog& log, const Clock& clock,
                       std::function<void(int)> check_event, uint32_t wait_limit_ms)
    : events_(events),
      log_(log),
      clock_(clock),
      check_event_(std::move(check_event)),
      wait_limit_ms_(wait_limit_ms) {}

// Uses the log's recursive mutex, so a thread already holding the log lock can call this without
// deadlocking.
void CheckCycle::AddThreadCount(int delta) {
  std::lock_guard<std::recursive_mutex> lock(log_.LogLock());
  thread_count_ += delta;
}

int32_t CheckCycle::GetThreadCount() {
  // If taking the lock throws, the count reads as 0 instead of the exception reaching the tick's
  // log line.
  try {
    std::lock_guard<std::recursive_mutex> lock(log_.LogLock());
    return thread_count_;
  } catch (...) {
    return 0;
  }
}

// Counts events, not threads: an event whose older worker still runs alongside a new one counts
// once.
int32_t CheckCycle::RunningWorkerCount() const {
  int32_t n = 0;
  for (const auto& e : events_) {
    if (e->ThreadStartTime.load() != 0) ++n;
  }
  return n;
}

void CheckCycle::StartWorker(int i) {
  TServiceEvent& e = *events_.at(static_cast<size_t>(i));
  {
    // The mark is set before the thread exists, so RunTick's wait sees the event even if the
    // thread has not been scheduled yet. Incrementing lets workers of successive ticks overlap on
    // one event.
    std::lock_guard<std::mutex> lock(e.WorkerMarkLock);
    ++e.RunningWorkers;
    e.ThreadStartTime.store(EpochMs(clock_.Now()));
  }
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attr, kWorkerStackBytes);
  pthread_t thread;
  auto* start = new WorkerStart{this, i};
  // If creation fails, the start record was never handed over, so it is freed here. The mark is
  // then undone, clearing the start time only if no other worker of this event remains.
  int rc = pthread_create(&thread, &attr, &WorkerMain, start);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete start;
    std::lock_guard<std::mutex> lock(e.WorkerMarkLock);
    if (--e.RunningWorkers == 0) e.ThreadStartTime.store(0);
    log_.WriteDebugLog("Exception Thread (pthread_create failed: " + std::to_string(rc) + ").");
  }
}

void CheckCycle::ExecuteWorker(int i) {
  TServiceEvent& e = *events_.at(static_cast<size_t>(i));
  const uint32_t t0 = clock_.TickCount();
  std::string error;
  try {
    AddThreadCount(+1);
    log_.WriteDebugLog("Thread started (Num=" + std::to_string(i) +
                       ";ThreadID=" + std::to_string(::gettid()) + ").");
    check_event_(i);
  } catch (const std::exception& ex) {
    error = ex.what();
  } catch (...) {
    error = "unknown error";
  }
  // Cleanup runs whether or not the check threw, so the event's mark is released and the thread
  // count drops again.
  try {
    AddThreadCount(-1);
    {
      std::lock_guard<std::mutex> lock(e.WorkerMarkLock);
      // Only the last worker clears the start time; an overlapping older worker keeps the event
      // counted as running.
      if (--e.RunningWorkers == 0) e.ThreadStartTime.store(0);
    }
    log_.WriteDebugLog("Thread ended (Time=" + std::to_string(TickDiff(clock_.TickCount(), t0)) +
                       "ms).");
  } catch (const std::exception& ex) {
    error = ex.what();
  } catch (...) {
    error = "unknown error";
  }
  // If both the check and the cleanup fail, the later error replaced the earlier, so one message
  // is logged.
  if (!error.empty()) log_.WriteDebugLog("Exception Thread (" + error + ").");
}

void CheckCycle::RunTick() {
  log_.WriteDebugLog("ThreadCount=" + std::to_string(GetThreadCount()));
  for (size_t i = 0; i < events_.size(); ++i) StartWorker(static_cast<int>(i));
  log_.WriteDebugLog("warte 60sek auf Threads...");
  const uint32_t t0 = clock_.TickCount();
  // With the default limit of 60000, the loop ends after about a minute even if workers remain.
  // Those keep running detached and still hold their marks.
  while (RunningWorkerCount() > 0 && TickDiff(clock_.TickCount(), t0) <= wait_limit_ms_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const int32_t n = RunningWorkerCount();
  if (n > 0) {
    log_.WriteDebugLog("Einige Threads sind nach 60sek nicht fertig. Anzahl=" + std::to_string(n));
  } else {
    log_.WriteDebugLog("Alle Threads erfolgreich beendet (Time=" +
                       std::to_string(TickDiff(clock_.TickCount(), t0)) + "ms)");
  }
}

}  // namespace vx
