// DNS servers for the tests on loopback: Debian's dnsmasq with MX records of our choosing,
// and a small UDP server of the test's own for answers no real server gives (out of order,
// truncated, malformed, none at all).
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client/templates/mxlookup.h"
#include "support/process.h"
#include "support/scoped_env.h"

namespace vx::test {

// A UDP port on 127.0.0.1 that was free a moment ago.
inline int FreeUdpPort() {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// dnsmasq in the foreground, answering for the domains of `records`
// ("domain,host,preference" as --mx-host takes them) and with "no such domain" for every
// other name under .test. Also sets VIGILANTIX_DNS_SERVER to it while it lives.
class Dnsmasq {
 public:
  explicit Dnsmasq(const std::vector<std::string>& records) : port_(FreeUdpPort()) {
    std::vector<std::string> args = {
        "--keep-in-foreground", "--conf-file=/dev/null",          "--no-resolv", "--no-hosts",
        "--bind-interfaces",    "--listen-address=127.0.0.1",     "--pid-file",  "--user=root",
        "--local=/test/",       "--port=" + std::to_string(port_)};
    for (const std::string& r : records) args.push_back("--mx-host=" + r);
    pid_ = StartProcess("/usr/sbin/dnsmasq", args);
    env_ =
        std::make_unique<ScopedEnv>("VIGILANTIX_DNS_SERVER", "127.0.0.1:" + std::to_string(port_));
  }
  ~Dnsmasq() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      WaitProcess(pid_, 10000);
    }
  }
  // True once it answers a question for `domain`; false after 10 s.
  bool WaitReady(const std::string& domain) {
    for (int i = 0; i < 200 && pid_ > 0; ++i) {
      std::vector<client::MxRecord> mx;
      if (client::LookupMx(domain, 500, &mx).ok()) return true;
      ::usleep(50000);
    }
    return false;
  }
  int port() const { return port_; }

 private:
  int port_;
  int pid_ = -1;
  std::unique_ptr<ScopedEnv> env_;
};

// One UDP socket on 127.0.0.1 answering every question with what `reply` makes of it (no
// answer when it returns an empty string). Sets VIGILANTIX_DNS_SERVER to itself.
class FakeDns {
 public:
  explicit FakeDns(std::function<std::string(const std::string& query)> reply)
      : reply_(std::move(reply)) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    env_ =
        std::make_unique<ScopedEnv>("VIGILANTIX_DNS_SERVER", "127.0.0.1:" + std::to_string(port_));
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeDns() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  int questions() const { return questions_; }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buf[1500];
      sockaddr_in from{};
      socklen_t len = sizeof from;
      ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n <= 0) continue;
      ++questions_;
      std::string answer = reply_(std::string(buf, static_cast<size_t>(n)));
      if (!answer.empty()) {
        ::sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
      }
    }
  }

  std::function<std::string(const std::string&)> reply_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> questions_{0};
  std::unique_ptr<ScopedEnv> env_;
  std::thread thread_;
};

// A DNS name in wire form.
inline std::string DnsName(const std::string& name) {
  std::string out;
  size_t start = 0;
  while (start < name.size()) {
    size_t dot = name.find('.', start);
    if (dot == std::string::npos) dot = name.size();
    out += static_cast<char>(dot - start);
    out += name.substr(start, dot - start);
    start = dot + 1;
  }
  return out + '\0';
}

// The answer to `query` (its ID and question kept) with the MX records in the given order;
// `flags` go into the header as they are (0x8180: an answer, recursion available, no error).
inline std::string MxAnswer(const std::string& query,
                            const std::vector<std::pair<int, std::string>>& records,
                            unsigned flags = 0x8180) {
  std::string out = query.substr(0, 2);
  out += static_cast<char>(flags >> 8);
  out += static_cast<char>(flags & 0xFF);
  out += std::string("\0\1\0", 3) + static_cast<char>(records.size()) + std::string(4, '\0');
  out += query.substr(12);  // the question as asked
  for (const auto& [pref, host] : records) {
    const std::string rdata = std::string(1, static_cast<char>(pref >> 8)) +
                              static_cast<char>(pref & 0xFF) + DnsName(host);
    out += std::string("\xC0\x0C\0\x0F\0\x01\0\0\x0E\x10", 10);
    out += static_cast<char>(rdata.size() >> 8);
    out += static_cast<char>(rdata.size() & 0xFF);
    out += rdata;
  }
  return out;
}

}  // namespace vx::test
