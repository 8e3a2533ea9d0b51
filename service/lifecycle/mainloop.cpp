/*
 * Runs the service's main thread on poll over a one-shot monotonic timerfd and an eventfd, which
 * other threads write to after queuing work or setting quit. When both are ready in one wake-up,
 * the posted work runs before the timer handler.
 */
#include "service/lifecycle/mainloop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace vx {

MainLoop::MainLoop() {
  timer_fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (timer_fd_ < 0 || wake_fd_ < 0) throw std::runtime_error("cannot create the main loop");
}

MainLoop::~MainLoop() {
  ::close(timer_fd_);
  ::close(wake_fd_);
}

void MainLoop::ArmTimer(int64_t ms) {
  // A zero it_value would disarm the timer instead of firing it, so a delay of 0 or less becomes 1
  // ms.
  if (ms < 1) ms = 1;
  itimerspec when{};
  when.it_value.tv_sec = ms / 1000;
  // E.g. 61500 ms gives 61 s and 500000000 ns.
  when.it_value.tv_nsec = (ms % 1000) * 1000000;
  ::timerfd_settime(timer_fd_, 0, &when, nullptr);
}

void MainLoop::DisableTimer() {
  itimerspec when{};
  ::timerfd_settime(timer_fd_, 0, &when, nullptr);
}

void MainLoop::Post(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    queue_.push_back(std::move(work));
  }
  uint64_t one = 1;
  (void)::write(wake_fd_, &one, sizeof one);
}

void MainLoop::Quit() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    quit_ = true;
  }
  uint64_t one = 1;
  (void)::write(wake_fd_, &one, sizeof one);
}

void MainLoop::Run() {
  while (true) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (quit_) return;
    }
    pollfd fds[2] = {{timer_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    uint64_t count = 0;
    // One read resets the eventfd counter however many posts came in. Items are then taken one at
    // a time under the lock, so work() runs unlocked and may itself call Post.
    if (fds[1].revents & POLLIN) {
      (void)::read(wake_fd_, &count, sizeof count);
      while (true) {
        std::function<void()> work;
        {
          std::lock_guard<std::mutex> lock(mu_);
          if (quit_ || queue_.empty()) break;
          work = std::move(queue_.front());
          queue_.pop_front();
        }
        try {
          work();
        } catch (...) {
        }
      }
    }
    if ((fds[0].revents & POLLIN) && ::read(timer_fd_, &count, sizeof count) > 0 &&
        timer_handler_) {
      try {
        timer_handler_();
      } catch (...) {
      }
    }
  }
}

}  // namespace vx
