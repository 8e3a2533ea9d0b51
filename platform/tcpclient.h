// A TCP client whose every step has a time limit: connecting, sending and reading a line. A
// check must never hang its worker on a host that does not answer, so nothing here blocks
// beyond the limit it was given (name resolution excepted: the system resolver has its own).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "status.h"

namespace vx {

// A socket descriptor that is closed with its owner.
class SocketFd {
 public:
  SocketFd() = default;
  explicit SocketFd(int fd) : fd_(fd) {}
  ~SocketFd() { Reset(); }
  SocketFd(SocketFd&& other) noexcept : fd_(other.Release()) {}
  SocketFd& operator=(SocketFd&& other) noexcept;
  SocketFd(const SocketFd&) = delete;
  SocketFd& operator=(const SocketFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release();
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

// IPv4 addresses (network byte order) of `host`: a dotted address as it is, anything else
// through the system resolver. NotFound when the name does not resolve.
Status ResolveIPv4(std::string_view host, std::vector<uint32_t>* addresses);

// Connects to `host`:`port` within `timeout_ms` (negative counts as 0). The limit is shared by
// every address the name resolves to, tried in order. Ports outside 0-65535 are
// InvalidArgument; a refused or unanswered connection is an IOError. The socket stays
// non-blocking.
Status TcpConnect(std::string_view host, int port, int timeout_ms, SocketFd* out);

// Sends every byte of `data` within `timeout_ms`; a peer that stops reading is an IOError
// once the limit has passed. Never raises SIGPIPE.
Status SendAll(int fd, std::string_view data, int timeout_ms);

// Reads up to the first CR within `timeout_ms` and gives the bytes before it in `line`. The CR
// is consumed, nothing after it is: whatever follows (an LF, the next line) stays for the next
// read. IOError when the peer closes first or the limit passes; Corruption when `max_bytes`
// arrive without a CR. After a failure `line` holds what was taken off the socket so far.
Status ReadLineCR(int fd, int timeout_ms, std::string* line, size_t max_bytes = size_t{1} << 20);

}  // namespace vx
