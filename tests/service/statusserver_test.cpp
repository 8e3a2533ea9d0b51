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
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "platform/tcpclient.h"
#include "service/http/metrics.h"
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

// Runs the curl binary against the service on loopback and splits what comes back. With -D
// /dev/stderr the received header block lands in r.err and the body in r.out, so the two never
// mix. The -u option is added only for a non-empty login such as "web:pw". Extra arguments go in
// before the URL, and --max-time 10 bounds every call.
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
  // Offset 9 skips "HTTP/1.1 ", and atoi stops at the following space, so "HTTP/1.1 401
  // Unauthorized" gives 401; any other status line leaves code at 0.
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
  // Binding to a chosen 127.0.0.x source before connecting makes the server see a separate client
  // address per source; port 0 in from lets the kernel pick the source port.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

class StatusServerOfTheService : public ::testing::Test {
 protected:
  // Picks a TCP port with test::Bind(-1) and writes a config that enables HTTP on it with the
  // single user web/pw whose rights contain webserver. It then starts the service with the extra
  // environment and waits for the log line naming that port. The ASSERT only leaves this helper,
  // so callers continue after a timeout.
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

// The logged-in client must still get answers while 160 connections from four other addresses
// trickle or idle and two more stream header bytes without end. A failed connect is simply
// dropped, so the real counts can be lower.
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
  // Every 250 ms each dribbler gets one byte: the head in order, then 'a' forever, so the
  // X-Langsam value never ends. MSG_DONTWAIT keeps a full buffer from stalling the loop,
  // MSG_NOSIGNAL avoids SIGPIPE on a closed socket, and failures are ignored.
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
  // Bytes the kernel accepted per flood; each slot is written only by its own thread and read
  // after join.
  std::vector<size_t> flooded(2, 0);
  std::vector<std::thread> floods;
  for (size_t f = 0; f < flooded.size(); ++f) {
    floods.emplace_back([&, f] {
      const int fd = ConnectFrom("127.0.0.6", port_);
      if (fd < 0) return;
      // With a 5 s send timeout, send returns -1 once the server stops reading and the buffers
      // fill, which ends the loop; without it the thread would block and join would hang.
      timeval tv{5, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
      std::string lines = "GET /getstatus.html HTTP/1.1\r\nHost: x\r\n";
      // Each chunk is 39 bytes of request line and Host plus 64 lines of exactly 1000 bytes (8 +
      // 990 + 2). That makes 64039 bytes, and about 328 chunks reach kFloodLimit. No blank line is
      // ever sent, so the head never completes.
      for (int i = 0; i < 64; ++i) lines += "X-Flut: " + std::string(990, 'f') + "\r\n";
      while (flooded[f] < kFloodLimit) {
        const ssize_t n = ::send(fd, lines.data(), lines.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        flooded[f] += static_cast<size_t>(n);
      }
      ::close(fd);
    });
  }
  // Gives the connections a second to be accepted and the traffic to start before the logins are
  // tried.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  for (int round = 0; round < 3; ++round) {
    const Answer a = Curl(port_, "/getstatus.html", "web:pw");
    EXPECT_EQ(a.code, 200) << "round " << round;
    EXPECT_NE(a.body.find("<td>Platte</td>"), std::string::npos);
  }
  // The floods end only at the limit or on a failed send. Staying below 20 MB means the server
  // stopped reading an over-long head.
  for (auto& t : floods) t.join();
  for (size_t f = 0; f < flooded.size(); ++f) {
    EXPECT_LT(flooded[f], kFloodLimit) << "the server read a head of " << flooded[f] << " bytes";
  }
  // The dribble thread is stopped and joined before its sockets close, so it never sends on a
  // closed or reused descriptor.
  stop = true;
  dribble.join();
  for (int fd : dribblers) ::close(fd);
  for (int fd : idlers) ::close(fd);
  EXPECT_EQ(Curl(port_, "/getautostatus.app", "web:pw").code, 200);
  EXPECT_EQ(inst_.Stop(), 0);
}

// The status row of "Ordner" must change from one LED image query to the other once the watched
// directory exists. A gzip answer must carry the same body as the plain one.
TEST_F(StatusServerOfTheService, AnswersFollowTheChecksPlainAndCompressed) {
  const std::string dir = inst_.Dir() + "kommt";
  StartWith({DirectoryEvent("Ordner", dir)});
  const std::string red =
      "<td>Ordner</td><td align=\"center\"><img src=\"/getledimage.bmp?16777215";
  const std::string green = "<td>Ordner</td><td align=\"center\"><img src=\"/getledimage.bmp?65356";
  // Waits for a first check cycle to report the missing directory before asserting anything about
  // it.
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
  // --compressed makes curl send Accept-Encoding and decode the body, so packed.body is already
  // unpacked and can be compared byte for byte; the request without it must come back unencoded.
  const Answer packed = Curl(port_, "/getstatus.html", "web:pw", {"--compressed"});
  EXPECT_NE(packed.headers.find("Content-Encoding: gzip\r\n"), std::string::npos) << packed.headers;
  EXPECT_EQ(plain.headers.find("Content-Encoding"), std::string::npos);
  EXPECT_EQ(packed.body, plain.body);
  const Answer text = Curl(port_, "/getautostatus.app", "web:pw", {"--compressed"});
  EXPECT_NE(text.headers.find("Content-Encoding: gzip\r\n"), std::string::npos);
  // The check text uses CRLF lines, a header with keys such as threadcount, and one block per
  // event between [start] and [ende]. It ends with "[ende]" and no trailing CRLF.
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
  // Truncated to whole seconds; the +2 in the bound below absorbs the rounding.
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - t0)
          .count();
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(Curl(port_, "/getstatus.html", "web:pw").code, 200);
  EXPECT_EQ(inst_.Stop(), 0);

  int logged = 0;
  int counted = 0;
  for (const std::string& line : inst_.LogTexts()) {
    // Only the prefix is matched because the client's port follows the address.
    if (line.starts_with("HTTP auf URL \"/getstatus.html\" von IP \"127.0.0.1:")) ++logged;
    if (line.starts_with("HTTP: ") &&
        line.ends_with(" abgewiesene Anfragen ohne Anmeldung nicht protokolliert")) {
      // The count starts right after "HTTP: " (6 characters), so a line "HTTP: 295 abgewiesene …"
      // adds 295. Several such lines may appear and all are summed.
      counted += std::atoi(line.c_str() + 6);
    }
  }
  --logged;  // the one request with a login
  // At most five logged refusals per second of run time plus two seconds of slack; a run rounded
  // to 1 s allows 15.
  EXPECT_LE(logged, 5 * (seconds + 2));
  // Every refusal is either logged or counted, never both and never lost.
  EXPECT_EQ(logged + counted, 300);
}

// A UDP port nobody held a moment ago.
int FreeUdpPort() {
  // Binds port 0 on loopback so the kernel picks a port, then reads it back with getsockname. It
  // returns 0 if the socket, bind or getsockname fails, which the caller checks with ASSERT_GT.
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  int port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&sa), len) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0) {
    port = ntohs(sa.sin_port);
  }
  if (fd >= 0) ::close(fd);
  return port;
}

// One parsed sample. A label missing from the sample comes through as an empty string.
struct MetricSample {
  std::string family_type;  // as the parser declares the family
  std::string event;        // label values, UTF-8, unescaped
  std::string position;
  double value = 0;
};

// The samples as Debian's Prometheus client parser reads them, by sample name; throws when
// it cannot read the text.
std::multimap<std::string, MetricSample> ParseMetrics(const std::string& text) {
  // For each sample, the script writes the name, family type, event label, position label and
  // repr(value). The fields are joined by NUL and the sample ends with byte 0x1E, so quotes,
  // backslashes and newlines in label values need no escaping here. A repr such as "3.0" is read
  // by stod.
  static constexpr const char* kParser = R"(
import sys
from prometheus_client.parser import text_string_to_metric_families
for family in text_string_to_metric_families(open(sys.argv[1], encoding='utf-8').read()):
    for s in family.samples:
        fields = [s.name, family.type, s.labels.get('event', ''), s.labels.get('position', ''),
                  repr(s.value)]
        sys.stdout.buffer.write('\0'.join(fields).encode('utf-8') + b'\x1e')
)";
  // The text goes through a file opened as UTF-8, so non-ASCII label bytes reach the parser
  // unchanged.
  test::TempDir dir;
  dir.Write("metrics.txt", text);
  test::ProcessResult r =
      test::RunProcess("/usr/bin/python3", {"-c", kParser, dir.File("metrics.txt")});
  if (r.exit_code != 0) throw std::runtime_error("the parser refused the text: " + r.err);
  std::multimap<std::string, MetricSample> out;
  size_t start = 0;
  // Splits records at 0x1E and fields at NUL. f starts with one empty field, so four NULs give the
  // five fields required. The multimap keeps every sample of a name, one per event.
  for (size_t end; (end = r.out.find('\x1e', start)) != std::string::npos; start = end + 1) {
    std::vector<std::string> f(1);
    for (char c : r.out.substr(start, end - start)) {
      if (c == '\0') {
        f.emplace_back();
      } else {
        f.back() += c;
      }
    }
    if (f.size() != 5) throw std::runtime_error("unexpected parser output");
    out.emplace(f[0], MetricSample{f[1], f[2], f[3], std::stod(f[4])});
  }
  return out;
}

// The event blocks of the status check text, each as its keys and values.
std::vector<std::map<std::string, std::string>> StatusBlocks(const std::string& text) {
  std::vector<std::map<std::string, std::string>> blocks;
  size_t at = 0;
  while ((at = text.find("[start]\r\n", at)) != std::string::npos) {
    const size_t end = text.find("[ende]", at);
    std::map<std::string, std::string> block;
    for (std::string_view line : SplitLines(std::string_view(text).substr(at + 9, end - at - 9))) {
      const size_t eq = line.find('=');
      if (eq != std::string_view::npos) {
        block.emplace(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
      }
    }
    blocks.push_back(std::move(block));
    at = end;
  }
  return blocks;
}

// The key must follow a CRLF, so a key at the very start of the text is not found; the 3 covers
// the CRLF and '='. For example, "\r\ngettickcount=1234\r\n" gives "1234". The value runs to the
// next CRLF or the end of the text, and "" means absent.
std::string HeaderValue(const std::string& text, const std::string& key) {
  const size_t at = text.find("\r\n" + key + "=");
  if (at == std::string::npos) return "";
  const size_t from = at + key.size() + 3;
  return text.substr(from, text.find("\r\n", from) - from);
}

// /metrics of the running service, read by a real Prometheus parser, against the status
// check text of the same events: names needing every escape, two events of one name, one
// in alert, one with a number for a value; and the syslog receiver's counts.
TEST_F(StatusServerOfTheService, MetricsAgreeWithTheStatusText) {
  // The quote, backslash and non-ASCII byte force every label escape; the status text carries the
  // name in Cp1252, /metrics in UTF-8.
  TEvent strange = DirectoryEvent("Platte \"A\"\\\xE4", inst_.Dir());
  TEvent missing = DirectoryEvent("Fehlt", inst_.Dir() + "fehlt");
  // Shares the name "Fehlt" with the previous event. Its command prints "85%" (printf turns %%
  // into %), so wert1 becomes a value with a leading number.
  TEvent counted = DirectoryEvent("Fehlt", "");
  counted.Befehl = "CheckCommand";
  counted.Param1 = "printf '85%%'";
  counted.Param2 = "*85*";
  port_ = test::Bind(-1).port;
  const int syslog_port = FreeUdpPort();
  ASSERT_GT(syslog_port, 0);
  inst_.WriteKonfig({}, false, [&](TClientKonfig& k) {
    k.HTTPAktiv = true;
    k.HTTPPort = static_cast<uint16_t>(port_);
    k.SyslogAktiv = true;
    k.SyslogLogDir = inst_.Dir() + "syslogs/";
    k.Benutzer = {{"X", "web", "pw", "Telefon", ";webserver;"}};
    k.Events = {strange, missing, counted};
    // The first cycle comes after one minute, the next only after twenty: the state the
    // test compares stays put meanwhile.
    k.Intervall_Minuten = 20;
  });
  inst_.Start({}, {{"VIGILANTIX_MINUTE_MS", "300"},
                   {"VIGILANTIX_SYSLOG_PORT", std::to_string(syslog_port)}});
  // Waits until the first cycle has run: three blocks, the second event in alert and the third
  // holding "85%".
  ASSERT_TRUE(WaitFor([&] {
    auto blocks = StatusBlocks(Curl(port_, "/getautostatus.app", "web:pw").body);
    return blocks.size() == 3 && blocks[1]["mail_sended"] == "TRUE" && blocks[2]["wert1"] == "85%";
  }));
  // Three RFC 3164 messages go over UDP. Delivery is then awaited through the stored counter
  // instead of assumed.
  for (int i = 0; i < 3; ++i) {
    test::ProcessResult sent = test::RunProcess(
        "/usr/bin/logger", {"--udp", "--rfc3164", "--server", "127.0.0.1", "--port",
                            std::to_string(syslog_port), "-t", "probe", "nachricht"});
    ASSERT_EQ(sent.exit_code, 0) << sent.err;
  }
  auto stored = [&](const std::string& body) {
    const auto m = ParseMetrics(body);
    auto it = m.find("vigilantix_syslog_stored_total");
    return it != m.end() && it->second.value == 3;
  };
  ASSERT_TRUE(WaitFor([&] { return stored(Curl(port_, "/metrics", "web:pw").body); }));

  EXPECT_EQ(Curl(port_, "/metrics", "").code, 401);
  // A check that runs empties its value first: compare a scrape with the status text only
  // when no check ran around it (the same events before and after).
  std::string text;
  Answer scrape;
  // A scrape counts only when the status text read before it equals the one read after. After 20
  // tries the last pair is used anyway.
  for (int attempt = 0; attempt < 20; ++attempt) {
    text = Curl(port_, "/getautostatus.app", "web:pw").body;
    scrape = Curl(port_, "/metrics", "web:pw");
    if (StatusBlocks(text) == StatusBlocks(Curl(port_, "/getautostatus.app", "web:pw").body)) {
      break;
    }
  }
  ASSERT_EQ(scrape.code, 200);
  EXPECT_NE(scrape.headers.find("Content-Type: text/plain; version=0.0.4; charset=utf-8\r\n"),
            std::string::npos)
      << scrape.headers;
  const auto metrics = ParseMetrics(scrape.body);
  const auto blocks = StatusBlocks(text);
  ASSERT_EQ(blocks.size(), 3u);

  // Expects exactly one sample of the name. A missing one yields an empty sample, so later checks
  // fail instead of crashing.
  auto one = [&](const std::string& name) {
    EXPECT_EQ(metrics.count(name), 1u) << name;
    auto it = metrics.find(name);
    return it == metrics.end() ? MetricSample{} : it->second;
  };
  EXPECT_EQ(one("vigilantix_events").value, 3);
  EXPECT_EQ(one("vigilantix_events").family_type, "gauge");
  EXPECT_EQ(one("vigilantix_syslog_received_total").value, 3);
  EXPECT_EQ(one("vigilantix_syslog_received_total").family_type, "counter");
  EXPECT_EQ(one("vigilantix_syslog_stored_total").family_type, "counter");
  const MetricSample cycle = one("vigilantix_cycle_duration_seconds");
  EXPECT_GE(cycle.value, 0);
  EXPECT_LT(cycle.value, 60);
  EXPECT_GE(one("vigilantix_workers_running").value, 0);

  // Per event: the sample whose position label is the block's position.
  auto sample = [&](const std::string& name, size_t position) -> std::optional<MetricSample> {
    std::optional<MetricSample> found;
    for (auto [it, end] = metrics.equal_range(name); it != end; ++it) {
      if (it->second.position == std::to_string(position)) {
        EXPECT_FALSE(found) << name << " twice for position " << position;
        found = it->second;
      }
    }
    return found;
  };
  // The outage as of the text is the tick difference between gettickcount and lastinordnungtime,
  // in milliseconds, divided by 1000. The 0.0005 s tolerance absorbs rounding, and the 60 s upper
  // bound allows for the later scrape.
  const uint32_t text_tick = static_cast<uint32_t>(std::stoul(HeaderValue(text, "gettickcount")));
  for (size_t i = 0; i < blocks.size(); ++i) {
    const auto& b = blocks[i];
    // Block names are Cp1252 and labels UTF-8, so the name is converted before comparing.
    const std::string name = Cp1252ToUtf8(b.at("name"));
    const auto alert = sample("vigilantix_event_alert", i + 1);
    ASSERT_TRUE(alert) << i;
    EXPECT_EQ(alert->event, name);
    EXPECT_EQ(alert->family_type, "gauge");
    EXPECT_EQ(alert->value, b.at("mail_sended") == "TRUE" ? 1 : 0) << name;

    const auto outage = sample("vigilantix_event_outage_seconds", i + 1);
    ASSERT_TRUE(outage) << i;
    EXPECT_EQ(outage->event, name);
    if (b.at("lastausfallaktiv") == "1") {
      // The scrape came after the text: its outage is as long or a little longer.
      const double since_text =
          TickDiff(text_tick, static_cast<uint32_t>(std::stoul(b.at("lastinordnungtime")))) /
          1000.0;
      EXPECT_GE(outage->value, since_text - 0.0005) << name;
      EXPECT_LT(outage->value, since_text + 60) << name;
    } else {
      EXPECT_EQ(outage->value, 0) << name;
    }

    const auto value = sample("vigilantix_event_value", i + 1);
    // A wert1 without a leading number must have no value sample; "85%" must give 85.
    const std::optional<double> want = LeadingNumber(b.at("wert1"));
    ASSERT_EQ(value.has_value(), want.has_value()) << name << ": " << b.at("wert1");
    if (want) {
      EXPECT_EQ(value->value, *want) << name;
    }
  }
  // Spot checks on known events: the second is in alert, the third holds 85, and the first name
  // arrives as UTF-8 with its quote and backslash intact.
  EXPECT_EQ(blocks[1].at("lastausfallaktiv"), "1");
  EXPECT_EQ(sample("vigilantix_event_alert", 2)->value, 1);
  EXPECT_EQ(sample("vigilantix_event_value", 3)->value, 85);
  EXPECT_EQ(sample("vigilantix_event_alert", 1)->event, "Platte \"A\"\\\xC3\xA4");
  EXPECT_EQ(inst_.Stop(), 0);
}

}  // namespace
}  // namespace vx
