// One check-cycle tick as the service runs it, over many events, with the time from the
// tick's start to the end of its wait and the resident memory during the tick.
//   vigilantix-bench-cycle dirs [N]    N CheckDirectory events, half of them missing
//   vigilantix-bench-cycle sleep [N]   N CheckCommand events running "sleep 1"
//   vigilantix-bench-cycle tcp [N]     N TryTCPSocket events against 8 loopback listeners
//   vigilantix-bench-cycle ping [N]    N CheckPing events to 127.0.0.1
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "service/cycle/cycle.h"
#include "service/engine/engine.h"
#include "service/sensors/network.h"

namespace {

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// Loopback listeners that accept and drop every connection, so the queues never fill.
class Listeners {
 public:
  explicit Listeners(int count) {
    for (int i = 0; i < count; ++i) {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      sockaddr_in sa{};
      sa.sin_family = AF_INET;
      sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t len = sizeof sa;
      if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&sa), len) != 0 ||
          ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0 ||
          ::listen(fd, 1024) != 0) {
        std::perror("listener");
        std::exit(1);
      }
      fds_.push_back({fd, POLLIN, 0});
      ports_.push_back(ntohs(sa.sin_port));
    }
    acceptor_ = std::thread([this] {
      while (!stop_.load()) {
        if (::poll(fds_.data(), fds_.size(), 50) <= 0) continue;
        for (const pollfd& p : fds_) {
          int c;
          while ((c = ::accept(p.fd, nullptr, nullptr)) >= 0) ::close(c);
        }
      }
    });
  }
  ~Listeners() {
    stop_.store(true);
    acceptor_.join();
    for (const pollfd& p : fds_) ::close(p.fd);
  }
  int Port(int i) const { return ports_[static_cast<size_t>(i) % ports_.size()]; }

 private:
  std::vector<pollfd> fds_;
  std::vector<int> ports_;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "dirs";
  const int n = argc > 2          ? std::atoi(argv[2])
                : mode == "sleep" ? 100
                : mode == "tcp"   ? 200
                : mode == "ping"  ? 50
                                  : 1000;
  char tmpl[] = "/tmp/vigilantix-bench-XXXXXX";
  const std::string dir = mkdtemp(tmpl);

  vx::ServiceLog log;
  log.Configure(dir + "/main.log", false, "");
  vx::Mailer mailer(log, {}, "", vx::MailOptions{10000, 10000, [](int) {}});
  vx::TServiceEventListe events;
  std::unique_ptr<Listeners> listeners;
  if (mode == "tcp") listeners = std::make_unique<Listeners>(8);
  for (int i = 0; i < n; ++i) {
    auto e = std::make_unique<vx::TServiceEvent>();
    e->Name = "e" + std::to_string(i);
    e->Mail_Server_Num = "-1";
    e->Ausfallzeit = 300000;
    if (mode == "sleep") {
      e->Befehl = "CheckCommand";
      e->Param1 = "sleep 1";
      e->Param2 = "x";
    } else if (mode == "tcp") {
      e->Befehl = "TryTCPSocket";
      e->Param1 = "127.0.0.1:" + std::to_string(listeners->Port(i));
      e->Param2 = "5000";
    } else if (mode == "ping") {
      e->Befehl = "CheckPing";
      e->Param1 = "127.0.0.1";
      e->Param2 = "5000";
    } else {
      e->Befehl = "CheckDirectory";
      e->Param1 = i % 2 == 0 ? dir : dir + "/missing-" + std::to_string(i);
    }
    events.push_back(std::move(e));
  }
  vx::SensorContext ctx{log, dir + "/", dir + "/registry.db"};
  vx::Engine engine(events, log, mailer, vx::DefaultClock(), vx::PlaceholderValues{},
                    vx::DefaultSensors(ctx));
  vx::CheckCycle cycle(events, log, vx::DefaultClock(), [&](int i) { engine.CheckEvent(i); });

  std::atomic<bool> done{false};
  std::atomic<long> peak_kb{ResidentKb()};
  std::thread sampler([&] {
    while (!done.load()) {
      long kb = ResidentKb();
      if (kb > peak_kb.load()) peak_kb.store(kb);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const long before_kb = ResidentKb();
  auto t0 = std::chrono::steady_clock::now();
  cycle.RunTick();
  auto t1 = std::chrono::steady_clock::now();
  done.store(true);
  sampler.join();

  int passed = 0;
  for (const auto& e : events) passed += e->lastausfallaktiv.load() == 0;
  std::printf("mode=%s events=%d tick_ms=%.1f rss_before_kb=%ld rss_peak_kb=%ld ok=%d\n",
              mode.c_str(), n, std::chrono::duration<double, std::milli>(t1 - t0).count(),
              before_kb, peak_kb.load(), passed);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
