// The service's main thread: one timer and a queue of work handed over from other threads,
// each run in order on this thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace vx {

class MainLoop {
 public:
  MainLoop();
  ~MainLoop();
  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;

  // The timer fires once, `ms` after this call, and again only when armed anew: a handler
  // that re-arms at its end gets a full interval after it ended.
  void ArmTimer(int64_t ms);
  void DisableTimer();
  void SetTimerHandler(std::function<void()> handler) { timer_handler_ = std::move(handler); }

  // From any thread: runs `work` on the loop's thread, in the order posted.
  void Post(std::function<void()> work);

  // Runs until Quit; every handler's exceptions are caught here.
  void Run();
  void Quit();  // from any thread

 private:
  int timer_fd_ = -1;
  int wake_fd_ = -1;
  std::function<void()> timer_handler_;
  std::mutex mu_;
  std::deque<std::function<void()>> queue_;
  bool quit_ = false;
};

}  // namespace vx
