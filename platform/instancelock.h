// One process at a time for whatever a file stands for: an exclusive lock on that file which
// the kernel drops when the process ends, however it ends, so a crash never leaves a stale
// lock behind the way a pid file does.
#pragma once

#include <string>

#include "status.h"

namespace vx {

class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Opens or creates `path` (0600 when new, never through a symbolic link) and locks it
  // without waiting. Busy when another process holds it. The descriptor is not inherited by
  // programs started later, which would otherwise keep the lock after this process ended.
  static Status Acquire(const std::string& path, InstanceLock* out);

  bool held() const { return fd_ >= 0; }

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace vx
