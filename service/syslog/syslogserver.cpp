#include "service/syslog/syslogserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/textutil.h"
#include "service/syslog/syslogparse.h"

namespace vx {

// Room for a few system calls' worth of datagrams, taken into the queue under one lock.
struct SyslogServer::ReceiveBuffers {
  static constexpr int kPerCall = 64;
  static constexpr int kCallsPerBatch = 4;
  std::vector<char> data = std::vector<char>(kPerCall * kSyslogMaxBytes);
  mmsghdr headers[kPerCall] = {};
  iovec slices[kPerCall] = {};
  sockaddr_in senders[kPerCall] = {};
  std::vector<Datagram> batch;
};

SyslogServer::SyslogServer(ServiceLog& log, const Clock& clock, SyslogServerOptions options)
    : log_(log), clock_(clock), options_(options) {}

SyslogServer::~SyslogServer() {
  Stop();
}

Status SyslogServer::Start() {
  if (receiver_.joinable()) return Status::Ok();
  const std::string what = "UDP port " + std::to_string(options_.port);
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Status::FromErrno(what, errno);
  // Beyond the system's limit where we may: a burst must fit while the receiver is between
  // two reads.
  int size = options_.receive_buffer_bytes;
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0) {
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_ANY);
  sa.sin_port = htons(options_.port);
  socklen_t len = sizeof sa;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    int err = errno;
    ::close(fd);
    return Status::FromErrno(what, err);
  }
  int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    int err = errno;
    ::close(fd);
    return Status::FromErrno(what, err);
  }
  socklen_t size_len = sizeof size;
  if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &size_len) == 0) receive_buffer_ = size;
  bound_port_ = ntohs(sa.sin_port);
  socket_fd_ = fd;
  wake_fd_ = wake;
  stopping_.store(false);
  dropped_at_stop_.store(0);
  {
    std::lock_guard<std::mutex> lock(mu_);
    queue_.clear();
    queued_bytes_ = 0;
    receiver_done_ = false;
  }
  try {
    writer_ = std::thread([this] { WriteLoop(); });
    receiver_ = std::thread([this] { ReceiveLoop(); });
  } catch (...) {
    Stop();
    return Status::IOError(what + ": no thread");
  }
  return Status::Ok();
}

void SyslogServer::Stop() {
  if (receiver_.joinable() || writer_.joinable()) {
    stop_deadline_ =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.stop_drain_ms);
    stopping_.store(true);
    {
      std::lock_guard<std::mutex> lock(mu_);  // no waiter misses the flag
    }
    room_cv_.notify_all();
    uint64_t one = 1;
    (void)!::write(wake_fd_, &one, sizeof one);
    if (receiver_.joinable()) receiver_.join();
    {
      std::lock_guard<std::mutex> lock(mu_);
      receiver_done_ = true;
    }
    queue_cv_.notify_all();
    if (writer_.joinable()) writer_.join();
  }
  if (socket_fd_ >= 0) ::close(socket_fd_);
  if (wake_fd_ >= 0) ::close(wake_fd_);
  socket_fd_ = -1;
  wake_fd_ = -1;
}

bool SyslogServer::DrainTimeOver() const {
  return stopping_.load() && std::chrono::steady_clock::now() >= stop_deadline_;
}

void SyslogServer::ReceiveLoop() {
  std::unique_ptr<ReceiveBuffers> buffers;
  try {
    buffers = std::make_unique<ReceiveBuffers>();
    for (int i = 0; i < ReceiveBuffers::kPerCall; ++i) {
      buffers->slices[i] = {buffers->data.data() + i * kSyslogMaxBytes, kSyslogMaxBytes};
    }
  } catch (...) {
    return;
  }
  while (!stopping_.load()) {
    try {
      if (ReceiveBatch(*buffers)) continue;
      pollfd fds[2] = {{socket_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
      (void)::poll(fds, 2, -1);
    } catch (...) {
      // A failed allocation costs the datagrams of this round, not the receiver.
    }
  }
  // What the kernel holds had arrived before the stop.
  try {
    while (!DrainTimeOver() && ReceiveBatch(*buffers)) {
    }
  } catch (...) {
  }
}

bool SyslogServer::ReceiveBatch(ReceiveBuffers& b) {
  b.batch.clear();
  for (int call = 0; call < ReceiveBuffers::kCallsPerBatch; ++call) {
    for (int i = 0; i < ReceiveBuffers::kPerCall; ++i) {
      msghdr& h = b.headers[i].msg_hdr;
      h = {};
      h.msg_name = &b.senders[i];
      h.msg_namelen = sizeof b.senders[i];
      h.msg_iov = &b.slices[i];
      h.msg_iovlen = 1;
      b.headers[i].msg_len = 0;
    }
    int n = ::recvmmsg(socket_fd_, b.headers, ReceiveBuffers::kPerCall, MSG_DONTWAIT, nullptr);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const WallTime now = clock_.Now();
    for (int i = 0; i < n; ++i) {
      // A longer datagram arrives cut to the slice: only its start is ever used.
      Datagram d;
      d.address = b.senders[i].sin_addr.s_addr;
      d.received = now;
      d.bytes.assign(static_cast<const char*>(b.slices[i].iov_base), b.headers[i].msg_len);
      b.batch.push_back(std::move(d));
    }
    if (n < ReceiveBuffers::kPerCall) break;
  }
  if (b.batch.empty()) return false;
  Enqueue(b.batch);
  return true;
}

void SyslogServer::Enqueue(std::vector<Datagram>& batch) {
  if (options_.counters != nullptr) options_.counters->received.fetch_add(batch.size());
  size_t bytes = 0;
  for (const Datagram& d : batch) bytes += d.bytes.size() + kEntryOverhead;
  std::unique_lock<std::mutex> lock(mu_);
  auto fits = [&] { return queue_.empty() || queued_bytes_ + bytes <= options_.queue_limit_bytes; };
  room_cv_.wait(lock, [&] { return fits() || stopping_.load(); });
  if (!fits()) {
    // Stopping with a full queue: the writer makes room until the drain time is over.
    if (!room_cv_.wait_until(lock, stop_deadline_, fits)) {
      dropped_at_stop_.fetch_add(batch.size());
      return;
    }
  }
  for (Datagram& d : batch) queue_.push_back(std::move(d));
  queued_bytes_ += bytes;
  lock.unlock();
  queue_cv_.notify_one();
}

void SyslogServer::WriteLoop() {
  // Room is given back in steps, so the receiver need not wait for a whole batch.
  constexpr size_t kRoomStep = 256;
  // Messages parsed before their files are written: a flood from a few hosts then costs one
  // open and one write per host and batch instead of per message.
  constexpr size_t kWriteBatch = 512;
  std::deque<Datagram> work;
  for (;;) {
    size_t held = 0;  // room that `work` still takes in the queue's count
    auto give_back = [&](size_t bytes) {
      {
        std::lock_guard<std::mutex> lock(mu_);
        queued_bytes_ -= bytes;
      }
      held -= bytes;
      room_cv_.notify_one();
    };
    try {
      {
        std::unique_lock<std::mutex> lock(mu_);
        queue_cv_.wait(lock, [&] { return !queue_.empty() || receiver_done_; });
        if (queue_.empty()) return;  // the receiver has ended and everything is stored
        work.swap(queue_);
        held = queued_bytes_;  // all of it is in `work` now
      }
      size_t done = 0;
      size_t freed = 0;
      while (!work.empty()) {
        if (DrainTimeOver()) {
          dropped_at_stop_.fetch_add(work.size());
          work.clear();
          break;
        }
        const size_t n = std::min(work.size(), kWriteBatch);
        StoreBatch(work, n);
        for (size_t i = 0; i < n; ++i) {
          freed += work.front().bytes.size() + kEntryOverhead;
          work.pop_front();  // memory goes back as the writer catches up
          if (++done % kRoomStep == 0) {
            give_back(freed);
            freed = 0;
          }
        }
      }
      give_back(held);
    } catch (...) {
      work.clear();
      try {
        if (held > 0) give_back(held);
      } catch (...) {
      }
    }
  }
}

void SyslogServer::StoreBatch(const std::deque<Datagram>& work, size_t n) {
  // Files in the order of their first message; each file's lines in order of reception.
  std::vector<std::pair<std::string, std::vector<std::string>>> files;
  std::unordered_map<std::string, size_t> index;
  for (size_t i = 0; i < n; ++i) {
    try {
      const Datagram& d = work[i];
      char ip[INET_ADDRSTRLEN] = {};
      in_addr a{};
      a.s_addr = d.address;
      if (::inet_ntop(AF_INET, &a, ip, sizeof ip) == nullptr) ip[0] = '\0';
      if (auto entry = SyslogLine(d.bytes, ip, d.received)) {
        auto [it, added] = index.try_emplace(entry->file_name, files.size());
        if (added) files.emplace_back(entry->file_name, std::vector<std::string>());
        files[it->second].second.push_back(std::move(entry->line));
      }
    } catch (...) {
      // A message that cannot be parsed is lost; the next one is not.
    }
  }
  for (const auto& [name, lines] : files) {
    Status s = log_.WriteSyslogLines(name, lines);
    if (s.ok()) {
      if (options_.counters != nullptr) options_.counters->stored.fetch_add(lines.size());
      failing_files_.erase(name);
      continue;
    }
    // The first loss of a file is reported, not every batch while the disk stays full or a
    // planted link stays in place; the next loss after a good write is reported again.
    if (failing_files_.size() >= kMaxFailingFiles) failing_files_.clear();
    if (failing_files_.insert(name).second) {
      log_.WriteLog("Syslog messages not stored. [" + MaskControlChars(s.message()) + "].");
    }
  }
}

std::unique_ptr<ServiceListener> MakeSyslogServer(ServiceLog& log, const Clock& clock,
                                                  uint16_t port, SyslogCounters* counters) {
  SyslogServerOptions options;
  options.port = port;
  options.counters = counters;
  return std::make_unique<SyslogServer>(log, clock, options);
}

}  // namespace vx
