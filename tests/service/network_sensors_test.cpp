/*
 * Exercises the network sensors (TrySocketHost, PingHost, CheckPing and TryTCPSocket) against
 * loopback ports, full listen queues, a descriptor limit and a network namespace where packets are
 * silently lost. The fixture gives each test a temporary directory, a log with debug lines
 * switched on and a SensorContext built from both. Event hands out events whose output fields hold
 * marker values, and TakeDebugLines reads and then deletes the log, so each check is compared only
 * with the lines it wrote. Most cases assert three things together: the returned milliseconds or
 * -1, how long the call took, and the exact debug line.
 */
#include "service/sensors/network.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/tcpclient.h"
#include "platform/textutil.h"
#include "support/elapsed.h"
#include "support/listener.h"
#include "support/netns.h"
#include "support/tempdir.h"

namespace vx {
namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

using test::MsSince;

using test::Netns;

class NetworkSensorTest : public ::testing::Test {
 protected:
  // ctx_ is built from log_ and dir_, so those two must stay declared above it; members are
  // constructed in declaration order, not in the order of this list.
  NetworkSensorTest() : ctx_{log_, dir_.path(), dir_.File("registry.db")} {
    log_.Configure(dir_.File("main.log"), /*debug_log=*/true, "");
  }

  // Events are kept as unique_ptr so that the reference returned stays valid when events_ grows.
  // The markers "vorher" and "alt" show afterwards whether a sensor overwrote or left each field.
  TServiceEvent& Event(const std::string& p1, const std::string& p2) {
    events_.push_back(std::make_unique<TServiceEvent>());
    TServiceEvent& e = *events_.back();
    e.Param1 = p1;
    e.Param2 = p2;
    e.wert1.Set("vorher");
    e.fehlerruecktext.Set("alt");
    return e;
  }

  // The debug lines written since the last call, without time stamp and thread id.
  std::vector<std::string> TakeDebugLines() {
    std::vector<std::string> lines;
    // A negative size is taken as no log file yet, which gives an empty list without reading.
    if (GetLogFileSize(dir_.File("main.log")) < 0) return lines;
    const std::string log = dir_.Read("main.log");
    for (std::string_view line : SplitLines(log)) {
      // Only the text after the first "] " is kept, trimmed; a line without that marker is
      // dropped.
      const size_t close = line.find("] ");
      if (close != std::string_view::npos) lines.emplace_back(TrimBlanks(line.substr(close + 1)));
    }
    ::unlink(dir_.File("main.log").c_str());
    return lines;
  }

  test::TempDir dir_;
  ServiceLog log_;
  SensorContext ctx_;
  std::vector<std::unique_ptr<TServiceEvent>> events_;
};

TEST_F(NetworkSensorTest, TrySocketHostResultsAndDebugLines) {
  test::LoopbackPort open = test::Bind(16);
  test::LoopbackPort closed = test::Bind(-1);
  const std::string zeros(99, '0');
  struct Case {
    std::string text;
    bool connects;
    std::string line;  // "#" stands for the result
  };
  const Case cases[] = {
      {open.At(), true, "TrySocket " + open.At() + " = #ms"},
      {"localhost:" + std::to_string(open.port), true,
       "TrySocket localhost:" + std::to_string(open.port) + " = #ms"},
      {closed.At(), false, "TrySocket " + closed.At() + " = -1ms"},
      {":" + std::to_string(open.port), false,
       "TrySocket :" + std::to_string(open.port) + " = -1ms"},
      {"127.0.0.1", false, "Fehler TrySocketHost(127.0.0.1) es wurde kein Port angegeben."},
      {"127.0.0.1:http", false,
       "Fehler TrySocketHost(127.0.0.1:http) es wurde ein ung\xFCltiger Port angegeben."},
      {"127.0.0.1:", false,
       "Fehler TrySocketHost(127.0.0.1:) es wurde ein ung\xFCltiger Port angegeben."},
      // Only 99 characters of the port count: what follows them cannot spoil the number.
      {"127.0.0.1:" + zeros + "x", false, "TrySocket 127.0.0.1:" + zeros + "x = -1ms"},
  };
  for (const Case& c : cases) {
    const auto start = SteadyClock::now();
    const int result = TrySocketHost(c.text, 2000, log_);
    // Every case either connects or is refused on loopback at once, so any call that comes close
    // to the 2000 ms limit counts as a failure.
    EXPECT_LT(MsSince(start), 500) << c.text << ": nothing here waits for the limit";
    if (c.connects) {
      EXPECT_GE(result, 0) << c.text;
      EXPECT_LT(result, 500) << c.text;
    } else {
      EXPECT_EQ(result, -1) << c.text;
    }
    std::string line = c.line;
    if (const size_t hash = line.find('#'); hash != std::string::npos) {
      line.replace(hash, 1, std::to_string(result));
    }
    EXPECT_EQ(TakeDebugLines(), std::vector<std::string>{line}) << c.text;
  }
}

// The listener's queue is full, so the handshake is never answered. With a 250 ms limit the call
// takes at least 500 ms, which shows a second attempt, and it stays under 700 ms.
TEST_F(NetworkSensorTest, AFailedConnectIsTriedOnceMore) {
  test::FullListener full;
  const auto start = SteadyClock::now();
  EXPECT_EQ(TrySocketHost(full.listener.At(), 250, log_), -1);
  const int64_t ms = MsSince(start);
  EXPECT_GE(ms, 500) << "two attempts of 250 ms";
  EXPECT_LT(ms, 700);
  EXPECT_EQ(TakeDebugLines(),
            std::vector<std::string>{"TrySocket " + full.listener.At() + " = -1ms"});
}

// Each sensor writes its result as "<n> ms" into wert1 and succeeds exactly when n is not -1.
// CheckPing given host:port logs a TrySocket line, so it takes the TCP path instead of an ICMP
// echo.
TEST_F(NetworkSensorTest, SensorsShowTheResultInMs) {
  test::LoopbackPort open = test::Bind(16);
  test::LoopbackPort closed = test::Bind(-1);
  using Sensor = SensorResult (*)(TServiceEvent&, const SensorContext&);
  struct Case {
    Sensor sensor;
    std::string p1, p2;
    bool ok;
    std::string line;  // "#" stands for the result
  };
  const Case cases[] = {
      {&TryTCPSocket, open.At(), "1000", true, "TrySocket " + open.At() + " = #ms"},
      {&TryTCPSocket, closed.At(), "", false, "TrySocket " + closed.At() + " = -1ms"},
      {&TryTCPSocket, "127.0.0.1", "", false,
       "Fehler TrySocketHost(127.0.0.1) es wurde kein Port angegeben."},
      {&CheckPing, "127.0.0.1", "", true, "Ping 127.0.0.1 = Success [result=#;size=56]"},
      {&CheckPing, "localhost", "1000", true, "Ping localhost = Success [result=#;size=56]"},
      {&CheckPing, "", "1000", false, "Ping  = Unknown host [result=-1;size=0]"},
      {&CheckPing, open.At(), "1000", true, "TrySocket " + open.At() + " = #ms"},
  };
  for (const Case& c : cases) {
    TServiceEvent& e = Event(c.p1, c.p2);
    EXPECT_EQ(c.sensor(e, ctx_), c.ok) << c.p1;
    const std::string shown = e.wert1.Get();
    ASSERT_TRUE(shown.ends_with(" ms")) << c.p1 << ": " << shown;
    // Cutting the three characters of " ms" leaves the number; "12 ms" parses to 12.
    const std::optional<int32_t> result = TryParseInt32(shown.substr(0, shown.size() - 3));
    ASSERT_TRUE(result.has_value()) << shown;
    EXPECT_EQ(*result != -1, c.ok) << c.p1;
    // Network sensors report only through wert1, so fehlerruecktext must keep its marker.
    EXPECT_EQ(e.fehlerruecktext.Get(), "alt") << "not the network sensors' field";
    std::string line = c.line;
    if (const size_t hash = line.find('#'); hash != std::string::npos) {
      line.replace(hash, 1, std::to_string(*result));
    }
    EXPECT_EQ(TakeDebugLines(), std::vector<std::string>{line}) << c.p1;
  }
}

TEST_F(NetworkSensorTest, PingToHostAndPortIsATcpTestWithTenSeconds) {
  // The handshake is dropped until the queue has room; the client's next try comes about a
  // second later. With the event's 100 ms the check would have given up long before.
  test::FullListener full;
  // After 400 ms the queue gets room. The client's retry then gets through, which is why the
  // result must be at least 900 ms.
  std::thread room([&] {
    std::this_thread::sleep_for(milliseconds(400));
    full.MakeRoom();
  });
  TServiceEvent& e = Event(full.listener.At(), "100");
  const SensorResult ok = CheckPing(e, ctx_);
  // Joined before any assertion so that the thread never outlives the listener it touches.
  room.join();
  EXPECT_EQ(ok, true);
  const std::optional<int32_t> result =
      TryParseInt32(e.wert1.Get().substr(0, e.wert1.Get().find(' ')));
  ASSERT_TRUE(result.has_value()) << e.wert1.Get();
  EXPECT_GE(*result, 900);
  // The upper bound of 10000 ms is the ten seconds in the test name, which replace the event's
  // "100".
  EXPECT_LT(*result, 10000);
  EXPECT_EQ(TakeDebugLines(), std::vector<std::string>{"TrySocket " + full.listener.At() + " = " +
                                                       std::to_string(*result) + "ms"});
}

TEST_F(NetworkSensorTest, WithoutAnIcmpSocketThePingIsAbandoned) {
  test::LoopbackPort closed = test::Bind(-1);
  TServiceEvent& ping = Event("127.0.0.1", "1000");
  TServiceEvent& tcp = Event(closed.At(), "1000");
  // Sanitizer builds check the first virtual call of a type through a pipe; let them do that
  // while descriptors are still to be had.
  (void)DefaultClock().TickCount();
  rlimit old{};
  // The old limit is saved so it can be restored. With rlim_cur 3, only descriptors 0 to 2 fit,
  // and every new socket fails.
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit tight = old;
  tight.rlim_cur = 3;  // no descriptor can be opened
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  // The three calls run under the tight limit. CheckPing returns nullopt and leaves wert1
  // untouched, while TryTCPSocket treats the failed socket as a refused connection.
  const SensorResult ping_ok = CheckPing(ping, ctx_);
  const int ping_host = PingHost("127.0.0.1", 1000, log_);
  const SensorResult tcp_ok = TryTCPSocket(tcp, ctx_);
  // Restored right after the calls so the rest of this test and later tests can open descriptors
  // again.
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
  EXPECT_EQ(ping_ok, std::nullopt) << "no evaluation this cycle";
  EXPECT_EQ(ping.wert1.Get(), "vorher");
  EXPECT_EQ(ping_host, -1);
  // A TCP socket that cannot be opened is just a failed connection.
  EXPECT_EQ(tcp_ok, false);
  EXPECT_EQ(tcp.wert1.Get(), "-1 ms");
}

// Behind "vx0" (10.213.0.1/24) nothing answers: 10.213.0.9 is bound to a hardware address
// that nobody has, so every packet to it is silently lost.
TEST_F(NetworkSensorTest, UnansweredHostsTakeTwiceTheLimit) {
  Netns ns("netsensor");
  // Creating a namespace needs privileges. Where they are missing, the test is skipped, not
  // failed.
  if (!ns.created()) GTEST_SKIP() << "ip netns add is not permitted here: " << ns.error();
  // Each entry is one ip command: bring up lo, create the veth pair, address vx0, bring both ends
  // up and add the permanent neighbour entry for 10.213.0.9.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"link", "set", "lo", "up"},
           {"link", "add", "vx0", "type", "veth", "peer", "name", "vx1"},
           {"addr", "add", "10.213.0.1/24", "dev", "vx0"},
           {"link", "set", "vx0", "up"},
           {"link", "set", "vx1", "up"},
           {"neigh", "add", "10.213.0.9", "lladdr", "02:00:00:00:00:09", "dev", "vx0", "nud",
            "permanent"},
       }) {
    // Each setup command must succeed without any output; a failure stops the test before any
    // timing is measured.
    ASSERT_EQ(ns.Ip(args), "");
  }

  ns.Run([&] {
    struct Case {
      std::function<int()> call;
      std::string line;
    };
    const Case cases[] = {
        {[&] { return PingHost("10.213.0.9", 300, log_); },
         "Ping 10.213.0.9 = Request timed out [result=-1;size=0]"},
        {[&] { return TrySocketHost("10.213.0.9:80", 300, log_); },
         "TrySocket 10.213.0.9:80 = -1ms"},
    };
    for (const Case& c : cases) {
      const auto start = SteadyClock::now();
      EXPECT_EQ(c.call(), -1) << c.line;
      const int64_t ms = MsSince(start);
      // With a 300 ms limit and two attempts, each call takes between 600 and 800 ms.
      EXPECT_GE(ms, 600) << c.line;
      EXPECT_LT(ms, 800) << c.line;
      EXPECT_EQ(TakeDebugLines(), std::vector<std::string>{c.line});
    }

    // Param2 that is not a whole number: 5000 ms for each of the two attempts. Both sensors
    // at once, as two workers would run them.
    TServiceEvent& ping = Event("10.213.0.9", "abc");
    // "5 s" is not a whole number either, so this event also gets 5000 ms per attempt.
    TServiceEvent& tcp = Event("10.213.0.9:80", "5 s");
    SensorResult ping_ok, tcp_ok;
    int64_t ping_ms = 0, tcp_ms = 0;
    const auto start = SteadyClock::now();
    // TryTCPSocket runs on a second thread while CheckPing runs on this one. If they blocked each
    // other, one would need about 20000 ms instead of about 10000.
    std::thread other([&] {
      tcp_ok = TryTCPSocket(tcp, ctx_);
      tcp_ms = MsSince(start);
    });
    ping_ok = CheckPing(ping, ctx_);
    ping_ms = MsSince(start);
    // Joined before the checks so that tcp_ok and tcp_ms are fully written.
    other.join();
    EXPECT_EQ(ping_ok, false);
    EXPECT_EQ(tcp_ok, false);
    EXPECT_EQ(ping.wert1.Get(), "-1 ms");
    EXPECT_EQ(tcp.wert1.Get(), "-1 ms");
    for (int64_t ms : {ping_ms, tcp_ms}) {
      // Two attempts of 5000 ms give at least 10000 ms per sensor, and the 10400 ms bound proves
      // the two ran side by side.
      EXPECT_GE(ms, 10000);
      EXPECT_LT(ms, 10400);
    }
  });
}

}  // namespace
}  // namespace vx
