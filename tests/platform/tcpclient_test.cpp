/*
 * Tests the TCP client helpers against real loopback sockets. TcpConnect, SendAll and ReadLineCR
 * each take a millisecond limit, and the tests check both the returned Status code and the elapsed
 * time. The test accepts the peer side itself, so it can write raw bytes and watch how ReadLineCR
 * splits them at each CR. Connect failures run from a table of cases.
 */
#include "platform/tcpclient.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/elapsed.h"
#include "support/listener.h"

namespace vx {
namespace {

using SteadyClock = std::chrono::steady_clock;

using test::MsSince;

// Calls recv until at least n bytes have arrived or recv reports end of stream or an error. It can
// return fewer than n bytes, and can return more, because each recv takes up to 256 bytes.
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
  test::LoopbackPort server = test::Bind(4);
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
  // "drei" has no CR, so this read can only wait out its 200 ms limit; the 450 ms upper bound
  // checks that it does not block much longer.
  Status s = ReadLineCR(client.get(), 200, &line);
  EXPECT_EQ(s.code(), Status::Code::kIOError) << s.ToString();
  EXPECT_EQ(line, "drei");
  EXPECT_GE(MsSince(start), 200);
  EXPECT_LT(MsSince(start), 450);

  // A line longer than the caller allows, then a peer that leaves in the middle of one.
  const std::string flood(100, 'x');
  ASSERT_EQ(::send(peer.get(), flood.data(), flood.size(), 0), ssize_t(flood.size()));
  // The fourth argument caps the line at 50 bytes, so 100 'x' bytes with no CR must fail as
  // kCorruption.
  EXPECT_EQ(ReadLineCR(client.get(), 1000, &line, 50).code(), Status::Code::kCorruption);
  peer.Reset();
  // With the peer closed, the read meets end of stream mid-line, which must come back as kIOError.
  s = ReadLineCR(client.get(), 1000, &line);
  EXPECT_EQ(s.code(), Status::Code::kIOError) << s.ToString();
}

TEST(TcpClientTest, FailuresComeBackAsValuesWithinTheLimit) {
  test::LoopbackPort closed = test::Bind(-1);
  test::FullListener full;
  struct Case {
    std::string host;
    int port;
    int limit_ms;
    Status::Code code;
    int64_t min_ms, max_ms;
  };
  // The second row expects its connect to wait out the 300 ms limit. The ports 65536 and -1 fall
  // outside 0–65535, and the empty host cannot resolve, so those three rows must fail within 50
  // ms.
  const std::vector<Case> cases = {
      {"127.0.0.1", closed.port, 2000, Status::Code::kIOError, 0, 150},  // refused at once
      {"127.0.0.1", full.listener.port, 300, Status::Code::kIOError, 300, 500},
      {"127.0.0.1", 65536, 2000, Status::Code::kInvalidArgument, 0, 50},
      {"127.0.0.1", -1, 2000, Status::Code::kInvalidArgument, 0, 50},
      {"", 80, 2000, Status::Code::kNotFound, 0, 50},
  };
  for (const Case& c : cases) {
    // fd starts out holding an open socket, so the check below shows that TcpConnect leaves the
    // output invalid on failure.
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
  test::LoopbackPort server = test::Bind(4);
  SocketFd client;
  ASSERT_TRUE(TcpConnect("127.0.0.1", server.port, 1000, &client).ok());
  SocketFd peer(::accept(server.fd.get(), nullptr, nullptr));
  // 64 << 20 is 67,108,864 bytes. The peer never reads, so the socket buffers fill and SendAll
  // must stop at its 300 ms limit.
  const std::string big(64 << 20, 'x');  // far beyond both socket buffers
  const auto start = SteadyClock::now();
  Status s = SendAll(client.get(), big, 300);
  EXPECT_EQ(s.code(), Status::Code::kIOError) << s.ToString();
  EXPECT_GE(MsSince(start), 300);
  EXPECT_LT(MsSince(start), 600);
}

}  // namespace
}  // namespace vx
