/*
 * Holds an exclusive, non-blocking flock on a file for as long as an InstanceLock owns its
 * descriptor; a move hands the descriptor over and leaves -1 behind, and destruction closes it,
 * which drops the lock.
 */
#include "instancelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vx {

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Status InstanceLock::Acquire(const std::string& path, InstanceLock* out) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Status::FromErrno("open " + path, errno);
  // Wrapped before locking so that every early return below closes the descriptor; `*out` is
  // replaced only on success.
  InstanceLock lock(fd);
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    if (err == EWOULDBLOCK) return Status::Busy(path + " is locked by another process");
    return Status::FromErrno("lock " + path, err);
  }
  *out = std::move(lock);
  return Status::Ok();
}

}  // namespace vx
