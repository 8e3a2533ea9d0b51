/*
 * Implements the time-limited TCP client. Each public call turns its timeout into a single
 * deadline on the steady clock, and every wait goes through WaitFor, which polls for at most the
 * time MsLeft reports. The sockets are non-blocking, so connect, send and recv report EINPROGRESS
 * or EAGAIN instead of blocking, and the caller then waits for readiness and tries again.
 * TcpConnect resolves the host with ResolveIPv4 and hands each address to ConnectOne under the
 * shared deadline; SocketFd owns the resulting descriptor.
 */
#include "tcpclient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace vx {
namespace {

using SteadyClock = std::chrono::steady_clock;

SteadyClock::time_point DeadlineIn(int timeout_ms) {
  // A negative timeout is clamped to 0, so the deadline is now and any step that has to wait fails
  // at once.
  return SteadyClock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
}

// Milliseconds left until `deadline`, rounded up so a poll never wakes just before it and spins;
// -1 once it has passed.
int MsLeft(SteadyClock::time_point deadline) {
  const auto left = deadline - SteadyClock::now();
  if (left <= SteadyClock::duration::zero()) return -1;
  // Rounding up matters because, with 0.3 ms left, a poll of 0 ms would return at once and the
  // loop would spin; it polls 1 ms instead.
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// Waits for `events` on `fd` until the deadline. Ok when they came.
Status WaitFor(int fd, short events, SteadyClock::time_point deadline, const char* what) {
  for (;;) {
    const int left = MsLeft(deadline);
    // ETIMEDOUT carries no case of its own in FromErrno, so a timeout comes out as IOError.
    if (left < 0) return Status::FromErrno(what, ETIMEDOUT);
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status::FromErrno(what, errno);
    }
    // Errors and hang-ups count as ready: the next call on the socket tells which.
    if (n > 0) return Status::Ok();
  }
}

Status ConnectOne(uint32_t address, int port, SteadyClock::time_point deadline, SocketFd* out) {
  SocketFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return Status::FromErrno("socket", errno);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = address;
  // A non-blocking connect normally fails with EINPROGRESS, and after EINTR the attempt goes on in
  // the background, so both cases wait for writability. A socket also becomes writable when the
  // connection fails, so the outcome is read from SO_ERROR.
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    if (errno != EINPROGRESS && errno != EINTR) return Status::FromErrno("connect", errno);
    Status waited = WaitFor(fd.get(), POLLOUT, deadline, "connect");
    if (!waited.ok()) return waited;
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err != 0) return Status::FromErrno("connect", err);
  }
  *out = std::move(fd);
  return Status::Ok();
}

}  // namespace

SocketFd& SocketFd::operator=(SocketFd&& other) noexcept {
  // Reset closes the descriptor held before and takes over the other one; the self-check keeps a
  // self-move from closing its own descriptor.
  if (this != &other) Reset(other.Release());
  return *this;
}

int SocketFd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void SocketFd::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

Status ResolveIPv4(std::string_view host, std::vector<uint32_t>* addresses) {
  addresses->clear();
  const std::string name(host);
  // c_str() would cut the name at an embedded NUL and resolve a shorter name, so such names are
  // rejected instead.
  if (name.empty() || name.find('\0') != std::string::npos) {
    return Status::NotFound("no such host: " + name);
  }
  in_addr numeric{};
  // A numeric IPv4 address skips the resolver entirely and gives exactly one address.
  if (::inet_pton(AF_INET, name.c_str(), &numeric) == 1) {
    addresses->push_back(numeric.s_addr);
    return Status::Ok();
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;  // one entry per address instead of one per socket type
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
  if (rc != 0) return Status::NotFound(name + ": " + ::gai_strerror(rc));
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in)) continue;
    sockaddr_in sa{};
    std::memcpy(&sa, a->ai_addr, sizeof sa);
    // Duplicates are dropped while the resolver's order is kept, so no address is tried twice.
    if (std::find(addresses->begin(), addresses->end(), sa.sin_addr.s_addr) == addresses->end()) {
      addresses->push_back(sa.sin_addr.s_addr);
    }
  }
  ::freeaddrinfo(found);
  if (addresses->empty()) return Status::NotFound(name + ": no IPv4 address");
  return Status::Ok();
}

Status TcpConnect(std::string_view host, int port, int timeout_ms, SocketFd* out) {
  out->Reset();
  if (port < 0 || port > 65535) {
    return Status::InvalidArgument("port out of range: " + std::to_string(port));
  }
  const auto deadline = DeadlineIn(timeout_ms);
  std::vector<uint32_t> addresses;
  Status s = ResolveIPv4(host, &addresses);
  if (!s.ok()) return s;
  for (uint32_t address : addresses) {
    s = ConnectOne(address, port, deadline, out);
    // The loop stops at the first success or once the deadline has passed; otherwise the status of
    // the last attempt is returned. For example, if the first of two addresses is refused at once,
    // the second gets the remaining time.
    if (s.ok() || MsLeft(deadline) < 0) break;
  }
  return s;
}

Status SendAll(int fd, std::string_view data, int timeout_ms) {
  const auto deadline = DeadlineIn(timeout_ms);
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE status instead of SIGPIPE, and MSG_DONTWAIT
    // keeps the send from blocking even on a blocking descriptor. After a partial send the rest of
    // the data goes round the loop again.
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Status::FromErrno("send", errno);
    Status waited = WaitFor(fd, POLLOUT, deadline, "send");
    if (!waited.ok()) return waited;
  }
  return Status::Ok();
}

Status ReadLineCR(int fd, int timeout_ms, std::string* line, size_t max_bytes) {
  line->clear();
  const auto deadline = DeadlineIn(timeout_ms);
  char buf[4096];
  for (;;) {
    // Peek first so that only the bytes up to the CR are taken off the socket.
    const size_t room = max_bytes - line->size();
    // Asking for one byte past the room lets a CR just beyond the room still end the line.
    // Example: max_bytes 10 with 8 bytes held gives room 2 and want 3. "ab\r" completes a line of
    // 10, while "abc" makes it 11 and ends in Corruption.
    const size_t want = room < sizeof buf ? room + 1 : sizeof buf;
    const ssize_t n = ::recv(fd, buf, want, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0) return Status::IOError("connection closed before the end of the line");
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return Status::FromErrno("recv", errno);
      Status waited = WaitFor(fd, POLLIN, deadline, "recv");
      if (!waited.ok()) return waited;
      continue;
    }
    const char* cr = static_cast<const char*>(std::memchr(buf, '\r', static_cast<size_t>(n)));
    // take includes the CR itself, so the CR is consumed and nothing after it is.
    const size_t take = cr != nullptr ? static_cast<size_t>(cr - buf) + 1 : static_cast<size_t>(n);
    const ssize_t got = ::recv(fd, buf, take, MSG_DONTWAIT);
    // A short or failed read of bytes that were just peeked ends the call; a short read is
    // reported as EIO, which becomes IOError.
    if (got != static_cast<ssize_t>(take)) {
      return Status::FromErrno("recv", got < 0 ? errno : EIO);
    }
    if (cr != nullptr) {
      // The CR is left out of `line`.
      line->append(buf, take - 1);
      return Status::Ok();
    }
    line->append(buf, take);
    if (line->size() > max_bytes) break;
  }
  return Status::Corruption("no CR within " + std::to_string(max_bytes) + " bytes");
}

}  // namespace vx
