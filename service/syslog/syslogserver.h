// The syslog receiver: UDP on all local IPv4 addresses. One thread does nothing but take
// datagrams off the socket into a queue, so that a burst never waits for the disk; one writer
// stores them in the order of reception. Neither waits for the check cycle.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/clock.h"
#include "platform/status.h"
#include "service/listener.h"
#include "service/log/servicelog.h"

namespace vx {

// Running totals the service shows in its metrics.
struct SyslogCounters {
  std::atomic<uint64_t> received{0};  // datagrams taken off the socket
  std::atomic<uint64_t> stored{0};    // lines written to their files
};

struct SyslogServerOptions {
  uint16_t port = 514;  // 0: the kernel chooses (tests)
  // Asked of the kernel beyond its usual limit where the process may (root), else as far as
  // the limit goes.
  int receive_buffer_bytes = 8 << 20;
  // Datagrams received but not yet written, counted with a share for their bookkeeping. When
  // the queue is full the receiver stops taking datagrams off the socket until the writer has
  // made room; the kernel's buffer then takes the rest, and what does not fit there is lost.
  size_t queue_limit_bytes = size_t{64} << 20;
  // A stop stores what had arrived before it for at most this long; the rest is dropped.
  int stop_drain_ms = 3000;
  SyslogCounters* counters = nullptr;  // outlives the server; none: not counted
};

class SyslogServer final : public ServiceListener {
 public:
  SyslogServer(ServiceLog& log, const Clock& clock, SyslogServerOptions options);
  ~SyslogServer() override;
  SyslogServer(const SyslogServer&) = delete;
  SyslogServer& operator=(const SyslogServer&) = delete;

  // Binds the port and starts both threads; on failure nothing runs and the reason is the
  // status message.
  Status Start() override;
  // Takes what is still in the socket, stores everything received (within stop_drain_ms) and
  // ends both threads.
  void Stop() override;

  // The bound port and the kernel's receive buffer, once started.
  uint16_t port() const { return bound_port_; }
  int receive_buffer_bytes() const { return receive_buffer_; }
  // Datagrams dropped at a stop because the drain time was over.
  uint64_t dropped_at_stop() const { return dropped_at_stop_.load(); }

 private:
  struct Datagram {
    uint32_t address = 0;  // IPv4, network byte order
    WallTime received;
    std::string bytes;
  };
  struct ReceiveBuffers;
  // The queue's own share per entry and the allocator's.
  static constexpr size_t kEntryOverhead = sizeof(Datagram) + 32;

  void ReceiveLoop();
  // Moves what waits on the socket into the queue; false when nothing was waiting.
  bool ReceiveBatch(ReceiveBuffers& buffers);
  void Enqueue(std::vector<Datagram>& batch);
  void WriteLoop();
  // Parses the first `n` datagrams of `work` and files them, one write per file.
  void StoreBatch(const std::deque<Datagram>& work, size_t n);
  bool DrainTimeOver() const;

  ServiceLog& log_;
  const Clock& clock_;
  const SyslogServerOptions options_;

  int socket_fd_ = -1;
  int wake_fd_ = -1;
  uint16_t bound_port_ = 0;
  int receive_buffer_ = 0;
  std::thread receiver_;
  std::thread writer_;

  std::mutex mu_;
  std::condition_variable queue_cv_;  // the writer waits for work
  std::condition_variable room_cv_;   // the receiver waits for room
  std::deque<Datagram> queue_;        // guarded by mu_
  size_t queued_bytes_ = 0;           // guarded by mu_
  bool receiver_done_ = false;        // guarded by mu_
  std::atomic<bool> stopping_{false};
  std::chrono::steady_clock::time_point stop_deadline_;  // set before stopping_
  std::atomic<uint64_t> dropped_at_stop_{0};
  // Files whose last write failed and was reported; only the writer thread touches it.
  static constexpr size_t kMaxFailingFiles = 4096;
  std::unordered_set<std::string> failing_files_;
};

// The receiver as the service starts it.
std::unique_ptr<ServiceListener> MakeSyslogServer(ServiceLog& log, const Clock& clock,
                                                  uint16_t port,
                                                  SyslogCounters* counters = nullptr);

}  // namespace vx
