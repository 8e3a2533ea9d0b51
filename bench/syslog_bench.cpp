// Load for a syslog receiver and the count of what it stored.
//   vigilantix-bench-syslog send PORT COUNT RATE [HOSTS]
//       COUNT datagrams to 127.0.0.1:PORT from one socket, over HOSTS host names (default 20),
//       RATE per second, or as fast as the socket takes them when RATE is 0
//   vigilantix-bench-syslog count DIR [SETTLE_MS]
//       lines in the files of DIR, once the number has not changed for SETTLE_MS (default 2000)
//   vigilantix-bench-syslog serve PORT DIR
//       the receiver class alone, storing below DIR, until SIGINT or SIGTERM
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "service/log/servicelog.h"
#include "service/syslog/syslogserver.h"

namespace {

using Steady = std::chrono::steady_clock;

int Usage() {
  std::fputs(
      "usage: vigilantix-bench-syslog send PORT COUNT RATE [HOSTS]\n"
      "       vigilantix-bench-syslog count DIR [SETTLE_MS]\n"
      "       vigilantix-bench-syslog serve PORT DIR\n",
      stderr);
  return 2;
}

int Send(int port, long count, long rate, int hosts) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<uint16_t>(port));
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    std::perror("socket");
    return 1;
  }
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &t);

  // Messages of a typical size (about 120 bytes), built before the clock starts.
  std::vector<std::string> messages(static_cast<size_t>(count));
  for (long i = 0; i < count; ++i) {
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "<134>%s bench-host-%02d vxbench[4711]: seq=%08ld interface ge-0/0/%ld changed "
                  "state to up, neighbour 10.1.%ld.%ld",
                  stamp, static_cast<int>(i % hosts), i, i % 48, (i / 7) % 250, i % 250);
    messages[static_cast<size_t>(i)] = buf;
  }

  constexpr int kBurst = 32;
  std::vector<mmsghdr> headers(kBurst);
  std::vector<iovec> slices(kBurst);
  long sent = 0;
  long failed = 0;
  const auto start = Steady::now();
  while (sent < count) {
    long due = count;
    if (rate > 0) {
      double seconds = std::chrono::duration<double>(Steady::now() - start).count();
      due = std::min(count, static_cast<long>(seconds * static_cast<double>(rate)) + 1);
      if (due <= sent) continue;  // paced by spinning: sleeps are far too coarse
    }
    int n = static_cast<int>(std::min<long>(kBurst, due - sent));
    for (int k = 0; k < n; ++k) {
      std::string& m = messages[static_cast<size_t>(sent + k)];
      slices[k] = {m.data(), m.size()};
      headers[k] = {};
      headers[k].msg_hdr.msg_iov = &slices[k];
      headers[k].msg_hdr.msg_iovlen = 1;
    }
    int done = ::sendmmsg(fd, headers.data(), static_cast<unsigned>(n), 0);
    if (done <= 0) {
      ++failed;
      done = 1;  // counted as sent and lost; the receiver's count tells
    }
    sent += done;
  }
  double seconds = std::chrono::duration<double>(Steady::now() - start).count();
  std::printf("sent %ld datagrams in %.3f s (%.0f per second), %ld send calls failed\n", sent,
              seconds, static_cast<double>(sent) / seconds, failed);
  ::close(fd);
  return 0;
}

long CountLines(const std::string& dir) {
  long lines = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec)) {
    if (!e.is_regular_file()) continue;
    if (FILE* f = std::fopen(e.path().c_str(), "rb")) {
      char buf[1 << 16];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        for (size_t k = 0; k < n; ++k) lines += buf[k] == '\n';
      }
      std::fclose(f);
    }
  }
  return lines;
}

int Count(const std::string& dir, int settle_ms) {
  long last = -1;
  auto changed = Steady::now();
  for (;;) {
    long now = CountLines(dir);
    if (now != last) {
      last = now;
      changed = Steady::now();
    } else if (Steady::now() - changed >= std::chrono::milliseconds(settle_ms)) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  std::printf("%ld\n", last);
  return 0;
}

int Serve(int port, const std::string& dir) {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  vx::ServiceLog log;
  log.Configure("", false, dir.back() == '/' ? dir : dir + "/");
  vx::SyslogServerOptions options;
  options.port = static_cast<uint16_t>(port);
  vx::SyslogServer server(log, vx::DefaultClock(), options);
  vx::Status s = server.Start();
  if (!s.ok()) {
    std::fprintf(stderr, "%s\n", s.message().c_str());
    return 1;
  }
  std::printf("listening on %d, receive buffer %d bytes\n", server.port(),
              server.receive_buffer_bytes());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&stop, &sig);
  server.Stop();
  std::printf("stopped, %llu dropped at the stop\n",
              static_cast<unsigned long long>(server.dropped_at_stop()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string mode = argv[1];
  if (mode == "send" && argc >= 5) {
    int hosts = argc >= 6 ? std::atoi(argv[5]) : 20;
    return Send(std::atoi(argv[2]), std::atol(argv[3]), std::atol(argv[4]), hosts > 0 ? hosts : 1);
  }
  if (mode == "count") return Count(argv[2], argc >= 4 ? std::atoi(argv[3]) : 2000);
  if (mode == "serve" && argc >= 4) return Serve(std::atoi(argv[2]), argv[3]);
  return Usage();
}
