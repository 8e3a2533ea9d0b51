/*
 * Maps errno values onto the status kinds and renders a status as text, prefixed by the name of
 * its kind.
 */
#include "status.h"

#include <cerrno>
#include <cstring>

namespace vx {

Status Status::FromErrno(const std::string& context, int err) {
  std::string msg = context + ": " + std::strerror(err);
  // A missing path component shows up as either ENOENT or ENOTDIR, so both become NotFound. Every
  // value not listed here, ETIMEDOUT among them, becomes IOError.
  if (err == ENOENT || err == ENOTDIR) return NotFound(std::move(msg));
  if (err == EINVAL) return InvalidArgument(std::move(msg));
  if (err == EBUSY || err == EAGAIN) return Busy(std::move(msg));
  return IOError(std::move(msg));
}

std::string Status::ToString() const {
  switch (code_) {
    case Code::kOk:
      return "OK";
    case Code::kNotFound:
      return "not found: " + msg_;
    case Code::kInvalidArgument:
      return "invalid argument: " + msg_;
    case Code::kIOError:
      return "I/O error: " + msg_;
    case Code::kBusy:
      return "busy: " + msg_;
    case Code::kCorruption:
      return "corruption: " + msg_;
  }
  // This line is reached only when code_ holds a value outside the enumerators, and then the bare
  // message is returned.
  return msg_;
}

}  // namespace vx
