#include "platform/icmp.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/elapsed.h"
#include "support/netns.h"

namespace vx {
namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

using test::MsSince;

// --- Reading packets ------------------------------------------------------------------------

uint32_t Address(const char* dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted, &a);
  return a.s_addr;
}

Bytes Icmp(uint8_t type, uint8_t code, uint16_t id, uint16_t seq, const Bytes& data) {
  Bytes b = {type, code, 0, 0, uint8_t(id >> 8), uint8_t(id), uint8_t(seq >> 8), uint8_t(seq)};
  b.insert(b.end(), data.begin(), data.end());
  const uint16_t sum = InternetChecksum(b);
  b[2] = uint8_t(sum >> 8);
  b[3] = uint8_t(sum);
  return b;
}

Bytes WithIp(const char* from, const char* to, const Bytes& icmp, uint8_t protocol = 1) {
  const size_t total = 20 + icmp.size();
  Bytes b = {0x45, 0, uint8_t(total >> 8), uint8_t(total), 0, 0, 0, 0, 64, protocol, 0, 0};
  const uint32_t src = Address(from);
  const uint32_t dst = Address(to);
  b.insert(b.end(), reinterpret_cast<const uint8_t*>(&src),
           reinterpret_cast<const uint8_t*>(&src) + 4);
  b.insert(b.end(), reinterpret_cast<const uint8_t*>(&dst),
           reinterpret_cast<const uint8_t*>(&dst) + 4);
  b.insert(b.end(), icmp.begin(), icmp.end());
  return b;
}

TEST(IcmpPacketTest, OnlyAnswersToOurRequestCount) {
  const Bytes token = {1, 2, 3, 4, 5, 6, 7, 8};
  Bytes payload = token;
  payload.resize(56, 0xAB);
  Bytes alien = payload;
  alien[0] ^= 1;
  const uint16_t id = 0x1234, seq = 0x0042;
  // What an error quotes: our request's IP header and ICMP header, or someone else's.
  auto quoting = [&](const char* to, uint8_t type, uint16_t qid, uint16_t qseq) {
    Bytes q = WithIp("10.213.0.1", to, Icmp(type, 0, qid, qseq, {}));
    return q;
  };
  Bytes ours = quoting("10.9.9.9", 8, id, seq);
  Bytes bad_sum = WithIp("10.9.9.9", "10.213.0.1", Icmp(0, 0, id, seq, payload));
  bad_sum.back() ^= 0xFF;
  Bytes cut = ours;
  cut.resize(cut.size() - 4);

  struct Case {
    const char* what;
    Bytes packet;
    bool with_ip;
    IcmpPacketKind kind;
    IcmpStatus status;
    size_t size;
  };
  using K = IcmpPacketKind;
  using S = IcmpStatus;
  const auto reply = [&](uint16_t i, uint16_t s, const Bytes& d) {
    return WithIp("10.9.9.9", "10.213.0.1", Icmp(0, 0, i, s, d));
  };
  const auto error = [&](uint8_t type, uint8_t code, const Bytes& quoted) {
    return WithIp("10.213.0.2", "10.213.0.1", Icmp(type, code, 0, 0, quoted));
  };
  const Case cases[] = {
      {"our reply", reply(id, seq, payload), true, K::kEchoReply, S::kSuccess, 56},
      {"short reply", reply(id, seq, {1, 2, 3}), true, K::kEchoReply, S::kSuccess, 3},
      {"empty reply", reply(id, seq, {}), true, K::kEchoReply, S::kSuccess, 0},
      {"other identifier", reply(id + 1, seq, payload), true, K::kForeign, S::kGeneralFailure, 0},
      {"other sequence", reply(id, seq + 1, payload), true, K::kForeign, S::kGeneralFailure, 0},
      {"other payload", reply(id, seq, alien), true, K::kForeign, S::kGeneralFailure, 0},
      {"damaged", bad_sum, true, K::kForeign, S::kGeneralFailure, 0},
      {"not ICMP", WithIp("10.9.9.9", "10.213.0.1", Icmp(0, 0, id, seq, payload), 6), true,
       K::kForeign, S::kGeneralFailure, 0},
      {"our own request", WithIp("10.213.0.1", "10.9.9.9", Icmp(8, 0, id, seq, payload)), true,
       K::kForeign, S::kGeneralFailure, 0},
      {"datagram reply", Icmp(0, 0, 0x7777, seq, payload), false, K::kEchoReply, S::kSuccess, 56},
      {"host unreachable", error(3, 1, ours), true, K::kError, S::kDestHostUnreachable, 0},
      {"net unreachable", error(3, 0, ours), true, K::kError, S::kDestNetUnreachable, 0},
      {"port unreachable", error(3, 3, ours), true, K::kError, S::kDestPortUnreachable, 0},
      {"too big", error(3, 4, ours), true, K::kError, S::kPacketTooBig, 0},
      {"prohibited", error(3, 13, ours), true, K::kError, S::kDestProhibited, 0},
      {"ttl in transit", error(11, 0, ours), true, K::kError, S::kTtlExpiredTransit, 0},
      {"ttl reassembly", error(11, 1, ours), true, K::kError, S::kTtlExpiredReassembly, 0},
      {"parameter", error(12, 0, ours), true, K::kError, S::kParameterProblem, 0},
      {"redirect", error(5, 1, ours), true, K::kForeign, S::kGeneralFailure, 0},
      {"error for another host", error(3, 1, quoting("10.9.9.8", 8, id, seq)), true, K::kForeign,
       S::kGeneralFailure, 0},
      {"error for another request", error(3, 1, quoting("10.9.9.9", 8, id, seq + 1)), true,
       K::kForeign, S::kGeneralFailure, 0},
      {"error about a reply", error(3, 1, quoting("10.9.9.9", 0, id, seq)), true, K::kForeign,
       S::kGeneralFailure, 0},
      {"error cut short", error(3, 1, cut), true, K::kForeign, S::kGeneralFailure, 0},
  };
  for (const Case& c : cases) {
    IcmpEchoKey key;
    key.identifier = id;
    key.match_identifier = c.with_ip;
    key.sequence = seq;
    key.target = Address("10.9.9.9");
    key.token = token;
    const IcmpPacketVerdict v = ClassifyIcmpPacket(c.packet, c.with_ip, key);
    EXPECT_EQ(v.kind, c.kind) << c.what;
    EXPECT_EQ(v.status, c.status) << c.what;
    EXPECT_EQ(v.data_size, c.size) << c.what;
    for (size_t n = 0; n < c.packet.size(); ++n) {
      // No prefix of a packet is read beyond its end, and none passes for an error.
      const IcmpPacketVerdict part = ClassifyIcmpPacket({c.packet.data(), n}, c.with_ip, key);
      EXPECT_NE(part.kind, K::kError) << c.what << " cut to " << n;
    }
  }

  // The error queue of a datagram socket quotes from the ICMP header on, identifier rewritten.
  IcmpEchoKey key;
  key.match_identifier = false;
  key.sequence = seq;
  EXPECT_EQ(ClassifyIcmpQueuedError(3, 1, Icmp(8, 0, 0x5555, seq, {}), key).status,
            S::kDestHostUnreachable);
  EXPECT_EQ(ClassifyIcmpQueuedError(3, 1, Icmp(8, 0, 0x5555, seq + 1, {}), key).kind, K::kForeign);
  EXPECT_EQ(ClassifyIcmpQueuedError(5, 0, Icmp(8, 0, 0x5555, seq, {}), key).kind, K::kForeign);
}

// --- Real echoes ----------------------------------------------------------------------------

// Why this machine cannot ping at all (not root, datagram ICMP not allowed); empty if it can.
std::string NoIcmpHere() {
  const Status setup = IcmpEcho("127.0.0.1", 1000).setup;
  return setup.ok() ? "" : setup.ToString();
}

TEST(IcmpEchoTest, LoopbackAnswers) {
  if (const std::string why = NoIcmpHere(); !why.empty()) GTEST_SKIP() << why;
  for (const char* host : {"127.0.0.1", "localhost"}) {
    const IcmpEchoResult r = IcmpEcho(host, 1000);
    ASSERT_TRUE(r.setup.ok()) << r.setup.ToString();
    EXPECT_TRUE(r.success) << host << ": " << r.status_text;
    EXPECT_EQ(r.status, IcmpStatus::kSuccess);
    EXPECT_EQ(r.status_text, "Success");
    EXPECT_GE(r.round_trip_ms, 0);
    EXPECT_LT(r.round_trip_ms, 1000);
    EXPECT_EQ(r.data_size, 56u);
    EXPECT_EQ(r.reply_from, "127.0.0.1");
  }
  // Other sizes go out as asked: the reply carries what was sent.
  EXPECT_EQ(IcmpEcho("127.0.0.1", 1000, {.payload_size = 1000, .ttl = 64}).data_size, 1000u);
  EXPECT_EQ(IcmpEcho("127.0.0.1", 1000, {.payload_size = 0, .ttl = 64}).data_size, 0u);

  const IcmpEchoResult unknown = IcmpEcho("", 1000);
  EXPECT_FALSE(unknown.success);
  EXPECT_EQ(unknown.status_text, "Unknown host");
  EXPECT_EQ(unknown.round_trip_ms, -1);
}

// Somebody else's pings on the same machine: echo replies and errors about requests that are
// not ours (to 127.0.0.1 ... 20 as well), arriving on loopback all the time from 127.0.0.254.
// A raw socket sees them all.
class ForeignIcmp {
 public:
  ForeignIcmp() {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = Address("127.0.0.254");
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      ADD_FAILURE() << "no raw socket for the foreign traffic";
      return;
    }
    thread_ = std::thread([this] {
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_addr.s_addr = Address("127.0.0.1");
      for (uint16_t n = 1; !stop_.load(); ++n) {
        const uint16_t id = static_cast<uint16_t>(n * 7919u);
        const Bytes reply = Icmp(0, 0, id, n, Bytes(40, static_cast<uint8_t>(n)));
        const std::string about = "127.0.0." + std::to_string(n % 20 + 1);
        const Bytes error =
            Icmp(3, 1, 0, 0, WithIp("127.0.0.1", about.c_str(), Icmp(8, 0, id, n, {})));
        for (const Bytes* b : {&reply, &error}) {
          if (::sendto(fd_, b->data(), b->size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) >
              0) {
            sent_.fetch_add(1);
          }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    });
  }
  ~ForeignIcmp() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  // True once the first packets are out.
  bool Flowing() const {
    const auto start = SteadyClock::now();
    while (sent_.load() < 10 && MsSince(start) < 2000) std::this_thread::yield();
    return sent_.load() >= 10;
  }

 private:
  int fd_ = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  std::atomic<bool> stop_{false};
  std::atomic<int> sent_{0};
  std::thread thread_;
};

struct Target {
  std::string host;
  int ttl = 64;
};

// Pings that run at once; each must come back with exactly its own answer.
void ExpectEachGetsItsOwnAnswer(
    const std::vector<Target>& targets,
    const std::function<void(const Target&, const IcmpEchoResult&)>& check) {
  std::vector<IcmpEchoResult> results(targets.size());
  ForeignIcmp noise;
  ASSERT_TRUE(noise.Flowing());
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (size_t i = 0; i < targets.size(); ++i) {
    threads.emplace_back([&, i] {
      // Start together, so that every raw socket sees the others' traffic.
      ready.fetch_add(1);
      while (ready.load() < static_cast<int>(targets.size())) std::this_thread::yield();
      results[i] = IcmpEcho(targets[i].host, 1500, {.payload_size = 56, .ttl = targets[i].ttl});
    });
  }
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < targets.size(); ++i) check(targets[i], results[i]);
}

TEST(IcmpEchoTest, ParallelPingsEachGetTheirOwnReply) {
  if (const std::string why = NoIcmpHere(); !why.empty()) GTEST_SKIP() << why;
  std::vector<Target> targets;
  for (int i = 1; i <= 20; ++i) targets.push_back({"127.0.0." + std::to_string(i)});
  for (int round = 0; round < 3; ++round) {
    ExpectEachGetsItsOwnAnswer(targets, [](const Target& to, const IcmpEchoResult& r) {
      EXPECT_TRUE(r.success) << to.host << ": " << r.status_text;
      EXPECT_EQ(r.reply_from, to.host) << "a reply meant for another request was taken";
      EXPECT_EQ(r.data_size, 56u) << to.host;
      EXPECT_GE(r.round_trip_ms, 0) << to.host;
    });
  }
}

// --- Answers from a router in namespaces of our own ----------------------------------------

using test::Netns;

// "Here" (10.213.0.1 and .3) reaches everything through "router" (10.213.0.2), which answers for
// 10.213.0.2 itself, reports 10.213.2.0/24 unreachable, 10.213.3.0/24 prohibited and
// 10.213.4.0/24 without a route, sends 10.213.1.0/24 back (so a TTL of 1 expires there) and
// silently drops 10.213.5.0/24.
class IcmpRouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!here_.created()) GTEST_SKIP() << "ip netns add is not permitted here: " << here_.error();
    ASSERT_TRUE(router_.created()) << router_.error();
    const std::vector<std::pair<const Netns*, std::vector<std::string>>> steps = {
        {&here_, {"link", "set", "lo", "up"}},
        {&router_, {"link", "set", "lo", "up"}},
        {&here_,
         {"link", "add", "vx0", "type", "veth", "peer", "name", "vx1", "netns", router_.name()}},
        {&here_, {"addr", "add", "10.213.0.1/24", "dev", "vx0"}},
        {&here_, {"addr", "add", "10.213.0.3/24", "dev", "vx0"}},
        {&here_, {"link", "set", "vx0", "up"}},
        {&here_, {"route", "add", "default", "via", "10.213.0.2"}},
        {&router_, {"addr", "add", "10.213.0.2/24", "dev", "vx1"}},
        {&router_, {"link", "set", "vx1", "up"}},
        {&router_, {"route", "add", "unreachable", "10.213.2.0/24"}},
        {&router_, {"route", "add", "prohibit", "10.213.3.0/24"}},
        {&router_, {"route", "add", "blackhole", "10.213.5.0/24"}},
        {&router_, {"route", "add", "10.213.1.0/24", "via", "10.213.0.1"}},
    };
    for (const auto& [ns, args] : steps) ASSERT_EQ(ns->Ip(args), "");
    // Forwarding makes the router answer for what it cannot deliver; without a rate limit it
    // answers every one of a burst.
    ASSERT_EQ(router_.Sysctl("net.ipv4.ip_forward=1"), "");
    ASSERT_EQ(router_.Sysctl("net.ipv4.icmp_ratelimit=0"), "");
  }

  // Both kinds of socket in turn: root may use either, and the datagram kind is allowed once
  // the namespace lets group 0 have it. Each kind sends from an address of its own: the router
  // answers no more than five route errors in a burst to one sender.
  void ForEachSocketKind(const std::function<void(bool datagram)>& fn) {
    for (bool datagram : {false, true}) {
      ASSERT_EQ(here_.Sysctl(datagram ? "net.ipv4.ping_group_range=0 0"
                                      : "net.ipv4.ping_group_range=1 0"),
                "");
      ASSERT_EQ(here_.Ip({"route", "replace", "default", "via", "10.213.0.2", "src",
                          datagram ? "10.213.0.3" : "10.213.0.1"}),
                "");
      here_.Run([&] {
        SCOPED_TRACE(datagram ? "datagram socket" : "raw socket");
        ForeignIcmp noise;
        ASSERT_TRUE(noise.Flowing());
        fn(datagram);
      });
    }
  }

  Netns here_{"icmp-here"};
  Netns router_{"icmp-router"};
};

TEST_F(IcmpRouterTest, StatusOfEveryAnswer) {
  struct Case {
    const char* host;
    int ttl;
    IcmpStatus status;
    const char* text;
    const char* from;
  };
  const Case cases[] = {
      {"10.213.0.2", 64, IcmpStatus::kSuccess, "Success", "10.213.0.2"},
      {"10.213.2.5", 64, IcmpStatus::kDestHostUnreachable, "Destination host unreachable",
       "10.213.0.2"},
      {"10.213.3.5", 64, IcmpStatus::kDestProhibited, "Communication administratively prohibited",
       "10.213.0.2"},
      {"10.213.4.5", 64, IcmpStatus::kDestNetUnreachable, "Destination net unreachable",
       "10.213.0.2"},
      {"10.213.1.5", 1, IcmpStatus::kTtlExpiredTransit, "TTL expired in transit", "10.213.0.2"},
      {"10.213.5.5", 64, IcmpStatus::kTimedOut, "Request timed out", ""},
  };
  constexpr int kLimit = 400;
  ForEachSocketKind([&](bool datagram) {
    for (const Case& c : cases) {
      // The kernel rate-limits ICMP errors machine-wide, so tests running beside this one can
      // use up the router's budget: an error that did not come is asked for again once the
      // budget has refilled. Any other wrong answer fails at once.
      IcmpEchoResult r;
      int64_t ms = 0;
      for (int attempt = 0; attempt < 5; ++attempt) {
        const auto start = SteadyClock::now();
        r = IcmpEcho(c.host, kLimit, {.payload_size = 56, .ttl = c.ttl});
        ms = MsSince(start);
        if (r.status != IcmpStatus::kTimedOut || c.status == IcmpStatus::kTimedOut) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
      }
      EXPECT_EQ(r.datagram_socket, datagram) << c.host;
      EXPECT_EQ(r.status, c.status) << c.host << ": " << r.status_text;
      EXPECT_EQ(r.status_text, c.text) << c.host;
      EXPECT_EQ(r.reply_from, c.from) << c.host;
      const bool ok = c.status == IcmpStatus::kSuccess;
      EXPECT_EQ(r.success, ok) << c.host;
      EXPECT_EQ(r.data_size, ok ? 56u : 0u) << c.host;
      if (ok) {
        EXPECT_GE(r.round_trip_ms, 0) << c.host;
      } else {
        EXPECT_EQ(r.round_trip_ms, -1) << c.host;
      }
      if (c.status == IcmpStatus::kTimedOut) {
        EXPECT_GE(ms, kLimit) << c.host;
        EXPECT_LT(ms, kLimit + 200) << c.host;
      } else {
        EXPECT_LT(ms, kLimit) << c.host;
      }
    }
  });
}

TEST_F(IcmpRouterTest, RepliesAndErrorsAtOnceReachOnlyTheirOwnRequest) {
  std::vector<Target> targets;
  for (int i = 1; i <= 8; ++i) {
    targets.push_back({"127.0.0." + std::to_string(i)});
    targets.push_back({"10.213.1." + std::to_string(i), 1});
    targets.push_back({"10.213.0.2"});
  }
  ForEachSocketKind([&](bool) {
    int expired = 0;
    ExpectEachGetsItsOwnAnswer(targets, [&expired](const Target& to, const IcmpEchoResult& r) {
      if (to.ttl == 1) {
        // The router may hold back some of eight errors at once (the kernel rate-limits
        // them); a held-back one is a time-out, never somebody else's answer.
        if (r.status == IcmpStatus::kTimedOut) {
          EXPECT_EQ(r.reply_from, "") << to.host;
          return;
        }
        ++expired;
        EXPECT_EQ(r.status_text, "TTL expired in transit") << to.host;
        EXPECT_EQ(r.reply_from, "10.213.0.2") << to.host;
      } else {
        EXPECT_EQ(r.status_text, "Success") << to.host;
        EXPECT_EQ(r.reply_from, to.host);
        EXPECT_EQ(r.data_size, 56u) << to.host;
      }
    });
    EXPECT_GT(expired, 0);
  });
}

}  // namespace
}  // namespace vx
