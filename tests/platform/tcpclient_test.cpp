#include "platform/tcpclient.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace vx {
namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

int64_t MsSince(SteadyClock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(SteadyClock::now() - start).count();
}

// A loopback TCP socket on a port the kernel chose; listening when `backlog` >= 0, otherwise
// only bound, which keeps the port closed but taken.
struct LoopbackPort {
  SocketFd fd;
  int port = 0;
};

LoopbackPort Bind(int backlog) {
  LoopbackPort p;
  p.fd.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  if (::bind(p.fd.get(), reinterpret_cast<sockaddr*>(&sa), len) != 0 ||
      ::getsockname(p.fd.get(), reinterpret_cast<sockaddr*>(&sa), &len) != 0 ||
      (backlog >= 0 && ::listen(p.fd.get(), backlog) != 0)) {
    ADD_FAILURE() << "cannot set up a loopback port";
    return p;
  }
  p.port = ntohs(sa.sin_port);
  return p;
}

// A listener that lets nobody else in: its accept queue holds one connection nobody accepts,
// and the kernel drops further handshakes, so a connect neither succeeds nor is refused.
struct FullListener {
  LoopbackPort listener = Bind(0);
  SocketFd occupant;
  FullListener() { EXPECT_TRUE(TcpConnect("127.0.0.1", listener.port, 1000, &occupant).ok()); }
};

std::string ReadAll(int fd, size_t n) {
  std::string got;
  char buf[256];
  while (got.size() < n) {
    ssize_t r = ::recv(fd, buf, sizeof buf, 0);
    if (r <= 0) break;
    got.append(buf, static_cast<size_t>(r));
  }
  return got;
}

TEST(TcpClientTest, ConnectsSendsAndReadsLinesUpToEachCR) {
  LoopbackPort server = Bind(4);
  SocketFd client;
  ASSERT_TRUE(TcpConnect("localhost", server.port, 1000, &client).ok());
  SocketFd peer(::accept(server.fd.get(), nullptr, nullptr));
  ASSERT_TRUE(peer.valid());

  ASSERT_TRUE(SendAll(client.get(), "GetAllInputs\r", 1000).ok());
  EXPECT_EQ(ReadAll(peer.get(), 13), "GetAllInputs\r");

  const std::string answer = "eins\r\nzwei\rdrei";
  ASSERT_EQ(::send(peer.get(), answer.data(), answer.size(), 0), ssize_t(answer.size()));
  std::string line;
  ASSERT_TRUE(ReadLineCR(client.get(), 1000, &line).ok());
  EXPECT_EQ(line, "eins");
  ASSERT_TRUE(ReadLineCR(client.get(), 1000, &line).ok());
  EXPECT_EQ(line, "\nzwei") << "what follows a CR is left for the next read";

  // "drei" has no CR: the read ends at the limit with what it took.
  const auto start = SteadyClock::now();
  Status s = ReadLineCR(client.get(), 200, &line);
  EXPECT_EQ(s.code(), Status::Code::kIOError) << s.ToString();
  EXPECT_EQ(line, "drei");
  EXPECT_GE(MsSince(start), 200);
  EXPECT_LT(MsSince(start), 450);

  // A line longer than the caller allows, then a peer that leaves in the middle of one.
  const std::string flood(100, 'x');
  ASSERT_EQ(::send(peer.get(), flood.data(), flood.size(), 0), ssize_t(flood.size()));
  EXPECT_EQ(ReadLineCR(client.get(), 1000, &line, 50).code(), Status::Code::kCorruption);
  peer.Reset();
  s = ReadLineCR(client.get(), 1000, &line);
  EXPECT_EQ(s.code(), Status::Code::kIOError) << s.ToString();
}

TEST(TcpClientTest, FailuresComeBackAsValuesWithinTheLimit) {
  LoopbackPort closed = Bind(-1);
  FullListener full;
  struct Case {
    std::string host;
    int port;
    int limit_ms;
    Status::Code code;
    int64_t min_ms, max_ms;
  };
  const std::vector<Case> cases = {
      {"127.0.0.1", closed.port, 2000, Status::Code::kIOError, 0, 150},  // refused at once
      {"127.0.0.1", full.listener.port, 300, Status::Code::kIOError, 300, 500},
      {"127.0.0.1", 65536, 2000, Status::Code::kInvalidArgument, 0, 50},
      {"127.0.0.1", -1, 2000, Status::Code::kInvalidArgument, 0, 50},
      {"", 80, 2000, Status::Code::kNotFound, 0, 50},
  };
  for (const Case& c : cases) {
    SocketFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const auto start = SteadyClock::now();
    Status s = TcpConnect(c.host, c.port, c.limit_ms, &fd);
    const int64_t ms = MsSince(start);
    EXPECT_EQ(s.code(), c.code) << c.host << ":" << c.port << " " << s.ToString();
    EXPECT_FALSE(fd.valid()) << "a failed connect leaves nothing open";
    EXPECT_GE(ms, c.min_ms) << c.host << ":" << c.port;
    EXPECT_LT(ms, c.max_ms) << c.host << ":" << c.port;
  }
}

TEST(TcpClientTest, SendAllToAPeerThatStopsReadingEndsAtTheLimit) {
  LoopbackPort server = Bind(4);
  SocketFd client;
  ASSERT_TRUE(TcpConnect("127.0.0.1", server.port, 1000, &client).ok());
  SocketFd peer(::accept(server.fd.get(), nullptr, nullptr));
  const std::string big(64 << 20, 'x');  // far beyond both socket buffers
  const auto start = SteadyClock::now();
  Status s = SendAll(client.get(), big, 300);
  EXPECT_EQ(s.code(), Status::Code::kIOError) << s.ToString();
  EXPECT_GE(MsSince(start), 300);
  EXPECT_LT(MsSince(start), 600);
}

}  // namespace
}  // namespace vx
