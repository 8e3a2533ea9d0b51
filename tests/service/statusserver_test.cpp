// The status server of the real service program against clients that never log in, and
// its answers over a running check cycle.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/tcpclient.h"
#include "support/installation.h"
#include "support/listener.h"
#include "support/process.h"

namespace vx {
namespace {

using test::DirectoryEvent;
using test::Installation;
using test::WaitFor;

struct Answer {
  int code = 0;
  std::string headers;
  std::string body;
};

Answer Curl(int port, const std::string& path, const std::string& login,
            const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = {"-s", "--max-time", "10", "-D", "/dev/stderr"};
  if (!login.empty()) args.insert(args.end(), {"-u", login});
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back("http://127.0.0.1:" + std::to_string(port) + path);
  test::ProcessResult r = test::RunProcess("/usr/bin/curl", args);
  Answer a;
  a.headers = r.err;
  a.body = r.out;
  if (a.headers.starts_with("HTTP/1.1 ")) a.code = std::atoi(a.headers.c_str() + 9);
  return a;
}

// A connection from a loopback address of our choice, blocking, or -1.
int ConnectFrom(const std::string& source, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

class StatusServerOfTheService : public ::testing::Test {
 protected:
  void StartWith(std::vector<TEvent> events) {
    port_ = test::Bind(-1).port;
    inst_.WriteKonfig({}, false, [&](TClientKonfig& k) {
      k.HTTPAktiv = true;
      k.HTTPPort = static_cast<uint16_t>(port_);
      k.Benutzer = {{"X", "web", "pw", "Telefon", ";webserver;"}};
      k.Events = std::move(events);
    });
    inst_.Start({}, {{"VIGILANTIX_MINUTE_MS", "300"}});
    const std::string started = "HTTP-Server on Port " + std::to_string(port_) + " aktiv.";
    ASSERT_TRUE(WaitFor([&] {
      auto log = inst_.LogTexts();
      return std::find(log.begin(), log.end(), started) != log.end();
    }));
  }
  Installation inst_;
  int port_ = 0;
};

TEST_F(StatusServerOfTheService, ServesALoginWhileOthersDribbleIdleAndFlood) {
  StartWith({DirectoryEvent("Platte", inst_.Dir())});
  std::atomic<bool> stop{false};
  // Four addresses, each with 20 connections that send a request head one byte at a time
  // and 20 that send nothing: far more than a thread per connection could carry.
  std::vector<int> dribblers;
  std::vector<int> idlers;
  for (int a = 2; a <= 5; ++a) {
    const std::string source = "127.0.0." + std::to_string(a);
    for (int i = 0; i < 20; ++i) {
      if (int fd = ConnectFrom(source, port_); fd >= 0) dribblers.push_back(fd);
      if (int fd = ConnectFrom(source, port_); fd >= 0) idlers.push_back(fd);
    }
  }
  std::thread dribble([&] {
    const std::string head = "GET /getstatus.html HTTP/1.1\r\nHost: x\r\nX-Langsam: ";
    for (size_t n = 0; !stop.load(); ++n) {
      for (int fd : dribblers) {
        const char c = n < head.size() ? head[n] : 'a';
        (void)::send(fd, &c, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
  });
  // Two requests whose heads grow by header lines until 20 MB went out or the server
  // stopped reading.
  constexpr size_t kFloodLimit = 20u << 20;
  std::vector<size_t> flooded(2, 0);
  std::vector<std::thread> floods;
  for (size_t f = 0; f < flooded.size(); ++f) {
    floods.emplace_back([&, f] {
      const int fd = ConnectFrom("127.0.0.6", port_);
      if (fd < 0) return;
      timeval tv{5, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
      std::string lines = "GET /getstatus.html HTTP/1.1\r\nHost: x\r\n";
      for (int i = 0; i < 64; ++i) lines += "X-Flut: " + std::string(990, 'f') + "\r\n";
      while (flooded[f] < kFloodLimit) {
        const ssize_t n = ::send(fd, lines.data(), lines.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        flooded[f] += static_cast<size_t>(n);
      }
      ::close(fd);
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  for (int round = 0; round < 3; ++round) {
    const Answer a = Curl(port_, "/getstatus.html", "web:pw");
    EXPECT_EQ(a.code, 200) << "round " << round;
    EXPECT_NE(a.body.find("<td>Platte</td>"), std::string::npos);
  }
  for (auto& t : floods) t.join();
  for (size_t f = 0; f < flooded.size(); ++f) {
    EXPECT_LT(flooded[f], kFloodLimit) << "the server read a head of " << flooded[f] << " bytes";
  }
  stop = true;
  dribble.join();
  for (int fd : dribblers) ::close(fd);
  for (int fd : idlers) ::close(fd);
  EXPECT_EQ(Curl(port_, "/getautostatus.app", "web:pw").code, 200);
  EXPECT_EQ(inst_.Stop(), 0);
}

TEST_F(StatusServerOfTheService, AnswersFollowTheChecksPlainAndCompressed) {
  const std::string dir = inst_.Dir() + "kommt";
  StartWith({DirectoryEvent("Ordner", dir)});
  const std::string red =
      "<td>Ordner</td><td align=\"center\"><img src=\"/getledimage.bmp?16777215";
  const std::string green = "<td>Ordner</td><td align=\"center\"><img src=\"/getledimage.bmp?65356";
  ASSERT_TRUE(WaitFor([&] {
    return Curl(port_, "/getstatus.html", "web:pw").body.find(red) != std::string::npos;
  }));
  // Asked again and again while nothing changes, then the directory appears.
  for (int i = 0; i < 5; ++i)
    EXPECT_NE(Curl(port_, "/getstatus.html", "web:pw").body.find(red), std::string::npos);
  std::filesystem::create_directory(dir);
  ASSERT_TRUE(WaitFor([&] {
    return Curl(port_, "/getstatus.html", "web:pw").body.find(green) != std::string::npos;
  }));

  const Answer plain = Curl(port_, "/getstatus.html", "web:pw");
  const Answer packed = Curl(port_, "/getstatus.html", "web:pw", {"--compressed"});
  EXPECT_NE(packed.headers.find("Content-Encoding: gzip\r\n"), std::string::npos) << packed.headers;
  EXPECT_EQ(plain.headers.find("Content-Encoding"), std::string::npos);
  EXPECT_EQ(packed.body, plain.body);
  const Answer text = Curl(port_, "/getautostatus.app", "web:pw", {"--compressed"});
  EXPECT_NE(text.headers.find("Content-Encoding: gzip\r\n"), std::string::npos);
  EXPECT_TRUE(text.body.starts_with("Vigilantix V1.04\r\nkennung=\"vigilixcheckfile_v1\"\r\n"));
  EXPECT_NE(text.body.find("\r\nthreadcount="), std::string::npos);
  EXPECT_NE(text.body.find("[start]\r\nname=Ordner\r\n"), std::string::npos);
  EXPECT_TRUE(text.body.ends_with("\r\nlogfile=\r\n[ende]"));
  EXPECT_EQ(inst_.Stop(), 0);
}

TEST_F(StatusServerOfTheService, RefusalsDoNotFillTheLogButAreAllCounted) {
  StartWith({});
  // 300 requests without a login on one kept-alive connection, as fast as curl can.
  std::vector<std::string> args = {"-s", "-o", "/dev/null"};
  for (int i = 0; i < 300; ++i) {
    args.push_back("http://127.0.0.1:" + std::to_string(port_) + "/getstatus.html");
  }
  const auto t0 = std::chrono::steady_clock::now();
  test::RunProcess("/usr/bin/curl", args);
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - t0)
          .count();
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(Curl(port_, "/getstatus.html", "web:pw").code, 200);
  EXPECT_EQ(inst_.Stop(), 0);

  int logged = 0;
  int counted = 0;
  for (const std::string& line : inst_.LogTexts()) {
    if (line.starts_with("HTTP auf URL \"/getstatus.html\" von IP \"127.0.0.1:")) ++logged;
    if (line.starts_with("HTTP: ") &&
        line.ends_with(" abgewiesene Anfragen ohne Anmeldung nicht protokolliert")) {
      counted += std::atoi(line.c_str() + 6);
    }
  }
  --logged;  // the one request with a login
  EXPECT_LE(logged, 5 * (seconds + 2));
  EXPECT_EQ(logged + counted, 300);
}

}  // namespace
}  // namespace vx
