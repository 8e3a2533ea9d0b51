// The syslog receiver: what one datagram becomes (a table of cases), the server on a loopback
// socket, and the service program receiving from logger and from hand-written datagrams.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "platform/germantime.h"
#include "platform/tcpclient.h"
#include "platform/textutil.h"
#include "service/log/servicelog.h"
#include "service/syslog/syslogparse.h"
#include "service/syslog/syslogserver.h"
#include "shared/konfig.h"
#include "support/installation.h"
#include "support/process.h"
#include "support/tempdir.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

// Builds a wall-clock moment from local calendar fields. std::tm counts years from 1900 and months
// from 0, hence the shifts. tm_isdst = -1 lets mktime decide whether summer time applies under the
// zone set in SetUp, so 5 March 10:20:30 comes out as standard time.
WallTime LocalMoment(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

// Reads the whole file in binary and splits it with SplitLines. A file that cannot be opened
// yields an empty vector, so a day file that was never written compares equal to an expected empty
// list.
std::vector<std::string> Lines(const std::string& path) {
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
  }
  std::vector<std::string> out;
  for (std::string_view l : SplitLines(bytes)) out.emplace_back(l);
  return out;
}

// Returns the names of the direct entries only, sorted by std::set. The error_code overload makes
// a missing directory give an empty set instead of throwing.
std::set<std::string> FileNames(const std::string& dir) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.insert(e.path().filename().string());
  return out;
}

// Sends each datagram from one unbound socket to the loopback address. Send records a non-fatal
// failure, with errno's text, when sendto takes less than the whole datagram.
class UdpSender {
 public:
  UdpSender() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
  void Send(int port, std::string_view bytes) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    ssize_t n = ::sendto(fd_.get(), bytes.data(), bytes.size(), 0,
                         reinterpret_cast<const sockaddr*>(&to), sizeof to);
    EXPECT_EQ(n, static_cast<ssize_t>(bytes.size())) << std::strerror(errno);
  }

 private:
  SocketFd fd_;
};

// A UDP port on all addresses that nobody held a moment ago, or held by `keep` when given.
int UdpPort(SocketFd* keep = nullptr) {
  SocketFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_ANY);
  socklen_t len = sizeof sa;
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&sa), len) != 0 ||
      ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    // Returns 0 after recording the failure, so a caller starting a server on the result would ask
    // for any port.
    ADD_FAILURE() << "no UDP port";
    return 0;
  }
  // Moving the socket into keep holds the binding open, which is how tests make a port busy for
  // the server under test.
  if (keep != nullptr) *keep = std::move(fd);
  return ntohs(sa.sin_port);
}

// Each test gets a fixed time zone and a manual clock set to 5 March 2024, 10:20:30 local time,
// the reception moment that the expected lines and day-file names spell out.
class SyslogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed TZ plus tzset makes mktime and local formatting independent of the host's zone. The
    // clock is set after the zone so that LocalMoment converts under it.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    clock_.SetNow(LocalMoment(2024, 3, 5, 10, 20, 30));
  }
  // unsetenv removes TZ outright rather than restoring a value the process had before SetUp.
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }

  ManualClock clock_;
};

// The table shows the rules SyslogLine keeps. A priority of 0 to 191, with an optional leading
// zero, is kept as the message's own header; any other priority, or none, gets "<13>", the
// reception time and the sender IP prepended to the untouched text. A timestamp that cannot be a
// real date is replaced by the reception time while the host stays. Control bytes become #ooo
// escapes. Line breaks are removed. The line is cut to 1024 bytes.
TEST_F(SyslogTest, DatagramToLineAndDayFile) {
  // Received at 10:20:30 on 5 March from 10.0.0.7.
  const std::string at = "<13>Mar  5 10:20:30 10.0.0.7 ";
  // The sender IP with dots turned into underscores, then the reception day as dd_mm_yyyy.
  const std::string ip_file = "10_0_0_7 05_03_2024.log";
  const std::string stamp = "Mar  5 10:15:02 ";
  // One byte longer than head because of the leading zero. In the cut case the first 1024 bytes
  // read are these 23 plus 1001 'x', so "END" is never seen; normalising the priority to "<13>"
  // then leaves a 1023-byte line.
  const std::string cut_head = "<013>" + stamp + "h ";
  // 4 + 16 + 2 bytes. The limit cases add up to 1024: head + 998 'x' + "#033" fits exactly. With
  // 999 'x', the 4-byte escape would reach 1025 and is dropped whole. With 997 'x', CR LF is
  // removed first, so "#033y" still fits.
  const std::string head = "<13>" + stamp + "h ";  // 22 bytes
  // Longer than kSyslogMaxHostInFileName. The line keeps the whole host, but the file name cuts it
  // to that many bytes.
  const std::string long_host(300, 'h');
  struct Case {
    const char* name;
    std::string datagram;
    std::string line;  // empty: nothing is stored
    std::string file;
    // The year of the reception moment. Only the common-year February case changes it, which moves
    // the day file to 2025 as well.
    int year = 2024;
  } cases[] = {
      {"standard", "<13>" + stamp + "192.168.1.20 link up", "<13>" + stamp + "192.168.1.20 link up",
       "192_168_1_20 05_03_2024.log"},
      {"no priority", "link up", at + "link up", ip_file},
      {"no priority, time stamp read from the start", stamp + "sw1 port 3 down",
       "<13>" + stamp + "sw1 port 3 down", "sw1 05_03_2024.log"},
      {"priority 999 stays in the text", "<999>" + stamp + "sw1 x", at + "<999>" + stamp + "sw1 x",
       ip_file},
      {"empty priority", "<>x", at + "<>x", ip_file},
      {"priority 192", "<192>x", at + "<192>x", ip_file},
      {"priority 191", "<191>x", "<191>Mar  5 10:20:30 10.0.0.7 x", ip_file},
      {"priority 0", "<0>x", "<0>Mar  5 10:20:30 10.0.0.7 x", ip_file},
      {"four digits", "<0013>x", at + "<0013>x", ip_file},
      {"leading zero", "<013>Oct 11 22:14:15 mymachine su: 'su root' failed",
       "<13>Oct 11 22:14:15 mymachine su: 'su root' failed", "mymachine 05_03_2024.log"},
      {"unclosed priority", "<13", at + "<13", ip_file},
      {"priority alone", "<34>", "<34>Mar  5 10:20:30 10.0.0.7 ", ip_file},
      {"no time stamp", "<34>su: 'su root' failed",
       "<34>Mar  5 10:20:30 10.0.0.7 su: 'su root' failed", ip_file},
      {"half a time stamp", "<34>Mar  5 10:15", "<34>Mar  5 10:20:30 10.0.0.7 Mar  5 10:15",
       ip_file},
      {"time stamp at the very end", "<34>Mar  5 10:15:02",
       "<34>Mar  5 10:20:30 10.0.0.7 Mar  5 10:15:02", ip_file},
      {"month in small letters", "<34>mar  5 10:15:02 h x",
       "<34>Mar  5 10:20:30 10.0.0.7 mar  5 10:15:02 h x", ip_file},
      {"day 32", "<34>Mar 32 10:15:02 h x", "<34>Mar  5 10:20:30 10.0.0.7 Mar 32 10:15:02 h x",
       ip_file},
      {"day 0", "<34>Mar  0 10:15:02 h x", "<34>Mar  5 10:20:30 10.0.0.7 Mar  0 10:15:02 h x",
       ip_file},
      {"hour 24", "<34>Mar  5 24:15:02 h x", "<34>Mar  5 10:20:30 10.0.0.7 Mar  5 24:15:02 h x",
       ip_file},
      {"second 60", "<34>Mar  5 10:15:60 h x", "<34>Mar  5 10:20:30 10.0.0.7 Mar  5 10:15:60 h x",
       ip_file},
      {"day with a zero", "<13>Oct 05 22:14:15 h x", "<13>Oct  5 22:14:15 h x", "h 05_03_2024.log"},
      {"29 February of a leap year", "<13>Feb 29 01:02:03 h x", "<13>Feb 29 01:02:03 h x",
       "h 05_03_2024.log"},
      {"29 February in a common year", "<13>Feb 29 01:02:03 h x", "<13>Mar  5 10:20:30 h x",
       "h 05_03_2025.log", 2025},
      {"31 April", "<13>Apr 31 01:02:03 h x", "<13>Mar  5 10:20:30 h x", "h 05_03_2024.log"},
      {"host alone", "<13>" + stamp + "sw1", "<13>" + stamp + "sw1 ", "sw1 05_03_2024.log"},
      {"empty host", "<13>" + stamp + " x", "<13>" + stamp + "10.0.0.7 x", ip_file},
      {"host leading out", "<13>" + stamp + "../../etc/cron.d/x y",
       "<13>" + stamp + "../../etc/cron.d/x y", "______etc_cron_d_x 05_03_2024.log"},
      {"host of two dots", "<13>" + stamp + ".. y", "<13>" + stamp + ".. y", "__ 05_03_2024.log"},
      {"host with separators and control bytes",
       "<13>" + stamp +
           "a\\b\x01"
           "c\x7F\x81\xFC y",
       "<13>" + stamp + "a\\b#001c#177\x81\xFC y", "a_b_c__\xFC 05_03_2024.log"},
      {"long host", "<13>" + stamp + long_host + " x", "<13>" + stamp + long_host + " x",
       std::string(kSyslogMaxHostInFileName, 'h') + " 05_03_2024.log"},
      {"line breaks", "<13>" + stamp + "sw1 eins\r\nzwei\n", "<13>" + stamp + "sw1 einszwei",
       "sw1 05_03_2024.log"},
      {"line break in the host", "<13>" + stamp + "sw\n1 x", "<13>" + stamp + "sw1 x",
       "sw_1 05_03_2024.log"},
      {"binary bytes", std::string("\x00\xFF\x1B<", 4), at + "#000\xFF#033<", ip_file},
      {"control bytes escaped, TAB and # kept",
       "<13>" + stamp +
           "sw1 \x07"
           "bell\x1B[31mrot\ttab #1 \x7F",
       "<13>" + stamp + "sw1 #007bell#033[31mrot\ttab #1 #177", "sw1 05_03_2024.log"},
      {"an escape that fits the limit", head + std::string(998, 'x') + "\x1Byy",
       head + std::string(998, 'x') + "#033", "h 05_03_2024.log"},
      {"an escape beyond the limit is left out whole", head + std::string(999, 'x') + "\x1Byy",
       head + std::string(999, 'x'), "h 05_03_2024.log"},
      {"line breaks taken out before the limit", head + std::string(997, 'x') + "\r\n\x1By",
       head + std::string(997, 'x') + "#033y", "h 05_03_2024.log"},
      {"2000 bytes", std::string(2000, 'a'), (at + std::string(2000, 'a')).substr(0, 1024),
       ip_file},
      {"only the first 1024 bytes are read",
       cut_head + std::string(1024 - cut_head.size(), 'x') + "END",
       "<13>" + stamp + "h " + std::string(1024 - cut_head.size(), 'x'), "h 05_03_2024.log"},
      {"blanks beyond the first 1024 bytes", std::string(1024, ' ') + "text", "", ""},
      {"empty", "", "", ""},
      {"blanks and line breaks", " \t\r\n \n", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<SyslogEntry> e =
        SyslogLine(c.datagram, "10.0.0.7", LocalMoment(c.year, 3, 5, 10, 20, 30));
    // An empty expected line stands for "nothing stored": SyslogLine must return no entry, as for
    // blank input or blanks that fill the 1024 bytes read.
    if (c.line.empty()) {
      EXPECT_FALSE(e.has_value());
      continue;
    }
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->line, c.line);
    EXPECT_EQ(e->file_name, c.file);
  }
}

// Whatever the host, the name stays one plain entry of the syslog directory.
TEST_F(SyslogTest, EveryByteOfAHostStaysInTheDirectory) {
  // Each of the 256 byte values, tripled, is used as a host name.
  for (int b = 0; b < 256; ++b) {
    const std::string name = SyslogFileName(std::string(3, static_cast<char>(b)), clock_.Now());
    SCOPED_TRACE(b);
    // The name equals its own filename part only when no separator makes path parsing split it
    // into directories.
    EXPECT_EQ(fs::path(name).filename().string(), name);
    // The explicit length 6 is needed because the set contains a NUL, which would otherwise end
    // the literal early.
    EXPECT_EQ(name.find_first_of(std::string("/\\\x00\r\n\x7F", 6)), std::string::npos);
    // The host keeps exactly three bytes, so every byte maps to one byte in file names (never to a
    // multi-byte escape), and nothing is added between the host and the date.
    EXPECT_EQ(name.substr(3), " 05_03_2024.log");
  }
}

// Datagrams of three hosts and bad ones sent as fast as the socket takes them, then an
// immediate stop: every message is stored, each host's in the order sent. With a queue that
// holds one batch the receiver waits for the writer instead.
TEST_F(SyslogTest, ServerStoresEveryDatagramInOrder) {
  // Runs once with the default queue limit and once with a one-byte limit that forces the receiver
  // to wait for the writer after every batch.
  for (size_t queue_limit : {SyslogServerOptions{}.queue_limit_bytes, size_t{1}}) {
    SCOPED_TRACE(queue_limit);
    test::TempDir dir;
    ServiceLog log(clock_);
    log.Configure("", false, dir.File("syslog"));  // without the final separator
    SyslogServerOptions options;
    // Port 0 lets the server take a free port, which server.port() then reports.
    options.port = 0;
    options.queue_limit_bytes = queue_limit;
    SyslogServer server(log, clock_, options);
    ASSERT_TRUE(server.Start().ok());
    ASSERT_NE(server.port(), 0);

    UdpSender sender;
    constexpr int kCount = 3000;
    for (int i = 0; i < kCount; ++i) {
      sender.Send(server.port(),
                  "<14>Mar  5 10:15:02 host" + std::to_string(i % 3) + " n=" + std::to_string(i));
    }
    // The empty and blank datagrams must store nothing. 65507 bytes is the largest UDP payload
    // over IPv4; only its first 1024 bytes count. "<>ende" has an empty priority and so gets the
    // reception header.
    sender.Send(server.port(), "");
    sender.Send(server.port(), " \r\n");
    sender.Send(server.port(), std::string(65507, 'z'));
    sender.Send(server.port(), "<>ende");
    // Stop follows the last send directly. The checks below require that everything the socket had
    // taken was written by the time Stop returns.
    server.Stop();

    const std::string today = "05_03_2024.log";
    // Only the syslog directory appears, so no main log or other file was written beside it.
    EXPECT_EQ(FileNames(dir.path()), std::set<std::string>{"syslog"});
    EXPECT_EQ(FileNames(dir.File("syslog")),
              (std::set<std::string>{"host0 " + today, "host1 " + today, "host2 " + today,
                                     "127_0_0_1 " + today}));
    for (int h = 0; h < 3; ++h) {
      std::vector<std::string> expected;
      // Host h got every message whose number leaves remainder h on division by 3, in sending
      // order.
      for (int i = h; i < kCount; i += 3) {
        // Each stored line starts with the time of writing in dd.mm.yyyy hh:mm:ss form and " : ".
        expected.push_back("05.03.2024 10:20:30 : <14>Mar  5 10:15:02 host" + std::to_string(h) +
                           " n=" + std::to_string(i));
      }
      EXPECT_EQ(Lines(dir.File("syslog/host" + std::to_string(h) + " " + today)), expected);
    }
    // 30 bytes (4 + 16 + 10), so the 65507-byte datagram keeps 1024 - 30 = 994 'z' after it.
    const std::string at = "<13>Mar  5 10:20:30 127.0.0.1 ";
    EXPECT_EQ(Lines(dir.File("syslog/127_0_0_1 " + today)),
              (std::vector<std::string>{
                  "05.03.2024 10:20:30 : " + at + std::string(1024 - at.size(), 'z'),
                  "05.03.2024 10:20:30 : " + at + "<>ende"}));
  }
}

// A local user who can write the syslog directory plants a link with the name of a day
// file: the network must not append through it. The loss is reported once in the main log,
// and a good write afterwards lets the next loss be reported again.
TEST_F(SyslogTest, APlantedLinkIsNotFollowedAndReportedOnce) {
  test::TempDir dir;
  // The trailing separator is kept in the configured directory, unlike in the server test above.
  const std::string sys = dir.File("syslog/");
  std::filesystem::create_directories(sys);
  dir.Write("outside", "bleibt\n");
  const std::string day_file = sys + "sw1 05_03_2024.log";
  // The day file for host sw1 is a link to a file outside the syslog directory before the server
  // starts.
  ASSERT_EQ(::symlink(dir.File("outside").c_str(), day_file.c_str()), 0);
  ServiceLog log(clock_);
  log.Configure(dir.File("main.log"), false, sys);
  SyslogServerOptions options;
  options.port = 0;
  SyslogServer server(log, clock_, options);
  ASSERT_TRUE(server.Start().ok());
  UdpSender sender;
  for (int i = 0; i < 3; ++i) {
    sender.Send(server.port(), "<13>Mar  5 10:15:02 sw1 eingeschleust " + std::to_string(i));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // likely batches of their own
  }
  // A message for another host beside the link must still be stored.
  sender.Send(server.port(), "<13>Mar  5 10:15:02 sw2 daneben");
  server.Stop();

  // The link target is unchanged, and the link itself is neither replaced nor removed.
  EXPECT_EQ(dir.Read("outside"), "bleibt\n");
  EXPECT_TRUE(fs::is_symlink(day_file));
  EXPECT_EQ(Lines(sys + "sw2 05_03_2024.log"),
            std::vector<std::string>{"05.03.2024 10:20:30 : <13>Mar  5 10:15:02 sw2 daneben"});
  const std::string report = "05.03.2024 10:20:30 : Syslog messages not stored. [" + day_file +
                             ": a symbolic link, not followed].";
  // Three messages for sw1 were lost, but the main log holds the report exactly once.
  EXPECT_EQ(Lines(dir.File("main.log")), std::vector<std::string>{report});

  // The link gone, the file is written; a new link is reported anew.
  ASSERT_TRUE(fs::remove(day_file));
  // The same server object starts again after Stop.
  ASSERT_TRUE(server.Start().ok());
  sender.Send(server.port(), "<13>Mar  5 10:15:02 sw1 wieder da");
  server.Stop();
  // With the link gone, the day file is created as a plain file and written.
  EXPECT_EQ(Lines(day_file),
            std::vector<std::string>{"05.03.2024 10:20:30 : <13>Mar  5 10:15:02 sw1 wieder da"});
  ASSERT_TRUE(fs::remove(day_file));
  ASSERT_EQ(::symlink(dir.File("outside").c_str(), day_file.c_str()), 0);
  ASSERT_TRUE(server.Start().ok());
  sender.Send(server.port(), "<13>Mar  5 10:15:02 sw1 nochmal");
  server.Stop();
  EXPECT_EQ(dir.Read("outside"), "bleibt\n");
  // The good write in between allows the second link to be reported again, giving two reports in
  // all.
  EXPECT_EQ(Lines(dir.File("main.log")), (std::vector<std::string>{report, report}));
}

TEST_F(SyslogTest, PortInUseFailsWithTheReason) {
  ServiceLog log(clock_);
  SocketFd holder;
  // The holder keeps the port bound for the whole test, so the server's bind must fail.
  const int port = UdpPort(&holder);
  SyslogServer server(log, clock_, SyslogServerOptions{static_cast<uint16_t>(port)});
  Status s = server.Start();
  EXPECT_FALSE(s.ok());
  // The reason is "UDP port <n>: " followed by the system's text for the bind error.
  EXPECT_EQ(s.message(), "UDP port " + std::to_string(port) + ": Address already in use");
  server.Stop();  // nothing to stop, and no harm
}

// --- The service program -----------------------------------------------------------------

// A temp installation whose syslog receiver files into "syslog/" inside it, or whose
// syslog directory is blank.
class Installation : public test::Installation {
 public:
  // Writes the configuration with syslog switched on and events cleared, so no checks run. With
  // blank_syslog_dir the directory is three blanks instead of a path.
  explicit Installation(bool blank_syslog_dir = false) {
    WriteKonfig({}, false, [&](TClientKonfig& k) {
      k.SyslogAktiv = true;
      k.SyslogLogDir = blank_syslog_dir ? "   " : SyslogDir();
      k.Events.clear();
    });
  }
  // Ends with a separator, so file names can be appended directly.
  std::string SyslogDir() const { return dir_.File("syslog/"); }
  const test::TempDir& dir() const { return dir_; }
  // Started and through its start report.
  void Start(int syslog_port) {
    // The syslog port reaches the program through the VIGILANTIX_SYSLOG_PORT environment variable.
    test::Installation::Start({}, {{"VIGILANTIX_SYSLOG_PORT", std::to_string(syslog_port)}});
  }
};

// A line of a syslog file without its time of writing.
std::vector<std::string> Messages(const std::string& path) {
  // Drops everything up to the first " : ". A line without it is marked so that a comparison shows
  // it rather than passing by accident.
  std::vector<std::string> out;
  for (const std::string& line : Lines(path)) {
    size_t sep = line.find(" : ");
    out.push_back(sep == std::string::npos ? "<no time of writing> " + line : line.substr(sep + 3));
  }
  return out;
}

TEST(SyslogService, StoresWhatLoggerAndBadSendersSend) {
  Installation inst;
  const std::string syslog_dir = inst.SyslogDir();
  // Nothing holds the port, so the service can bind it; another process could take it in between.
  const int port = UdpPort();
  // The day is taken before the start and again after the stop at the skip check, so a test
  // running across midnight is skipped instead of looking for files under the wrong date.
  const std::string day = ReplaceAll(FormatGermanDate(std::chrono::system_clock::now()), ".", "_");
  inst.Start(port);

  const std::string logger = "/usr/bin/logger";
  // --rfc3164 makes logger send the classic header with its own timestamp and host; -t adds the
  // "probe:" tag.
  for (const auto& [priority, text] :
       {std::pair{"user.notice", "link up"}, std::pair{"local0.err",
                                                       "Port 3 \xFC"
                                                       "berlastet"}}) {
    test::ProcessResult r =
        test::RunProcess(logger, {"--udp", "--rfc3164", "--server", "127.0.0.1", "--port",
                                  std::to_string(port), "-p", priority, "-t", "probe", text});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  UdpSender bad;
  const std::vector<std::string> datagrams = {
      "",
      " \t\r\n",
      "<999>Mar  5 10:15:02 sw1 x",
      "<>leer",
      std::string(65507, 'z'),
      std::string("\x00\x01\xFF\r\n", 5),
      "<34>Mar  5 10:15",
      "<13>Mar  5 10:15:02 ../../boese raus",
      "<13>Mar  5 10:15:02 /etc/cron.d/boese raus",
      "<13>Mar  5 10:15:02 term \x1B]0;pwned\x07\x1B[2J #hash\tTab\x7F",
  };
  for (const std::string& d : datagrams) bad.Send(port, d);
  // The service must stop with exit status 0.
  EXPECT_EQ(inst.Stop(), 0);
  if (ReplaceAll(FormatGermanDate(std::chrono::system_clock::now()), ".", "_") != day) {
    GTEST_SKIP() << "the day changed during the test";
  }

  const std::vector<std::string> log = inst.LogTexts();
  EXPECT_NE(std::find(log.begin(), log.end(), "SysLogAktiv ist \"True\""), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "Syslog-Server aktiv."), log.end());

  // A zeroed 101-byte buffer with a 100-byte limit keeps the name terminated even if gethostname
  // truncates it.
  char name[101] = {};
  ::gethostname(name, 100);
  std::string host = name;
  host = host.substr(0, host.find('.'));  // logger sends the short name
  const std::string host_file = ReplaceAll(host, ".", "_") + " " + day + ".log";
  const std::string ip_file = "127_0_0_1 " + day + ".log";
  // Each '.' and '/' of a host becomes '_' in the file name, so "../../boese" gives six
  // underscores and "/etc/cron.d/boese" gives "_etc_cron_d_boese".
  EXPECT_EQ(FileNames(syslog_dir),
            (std::set<std::string>{host_file, ip_file, "______boese " + day + ".log",
                                   "_etc_cron_d_boese " + day + ".log", "term " + day + ".log"}));

  // The sender's time stamp, or the time of reception where the sender gave none.
  auto is_stamp = [](std::string_view t) {
    // A timestamp is 16 bytes, "Mmm dd hh:mm:ss ". month % 3 == 0 makes the three letters match a
    // whole month name, not a piece straddling two names.
    static constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    size_t month = t.size() == 16 ? kMonths.find(t.substr(0, 3)) : std::string_view::npos;
    return month != std::string_view::npos && month % 3 == 0 && t[3] == ' ' &&
           (t[4] == ' ' || (t[4] >= '1' && t[4] <= '3')) && digit(t[5]) && t[6] == ' ' &&
           digit(t[7]) && digit(t[8]) && t[9] == ':' && digit(t[10]) && digit(t[11]) &&
           t[12] == ':' && digit(t[13]) && digit(t[14]) && t[15] == ' ';
  };
  // Replaces the 16 timestamp bytes at offset head with "<stamp>", after checking that they are
  // one, since logger's and the receiver's times are not known in advance.
  auto split = [&](const std::string& m, size_t head) {
    EXPECT_TRUE(is_stamp(std::string_view(m).substr(head, 16))) << m;
    return m.substr(0, head) + "<stamp>" + m.substr(head + 16);
  };
  std::vector<std::string> from_logger;
  for (const std::string& m : Messages(syslog_dir + host_file)) {
    // In logger's lines the timestamp follows the '>' of the priority.
    from_logger.push_back(split(m, m.find('>') + 1));
  }
  // user.notice is facility 1 and severity 5, giving 1 * 8 + 5 = 13. local0.err gives 16 * 8 + 3 =
  // 131.
  EXPECT_EQ(from_logger, (std::vector<std::string>{"<13><stamp>" + host + " probe: link up",
                                                   "<131><stamp>" + host +
                                                       " probe: Port 3 \xFC"
                                                       "berlastet"}));
  std::vector<std::string> from_ip;
  for (const std::string& m : Messages(syslog_dir + ip_file)) from_ip.push_back(split(m, 4));
  const std::string head = "<13><stamp>127.0.0.1 ";
  EXPECT_EQ(from_ip,
            (std::vector<std::string>{
                head + "<999>Mar  5 10:15:02 sw1 x",
                head + "<>leer",
                head + std::string(1024 - std::strlen("<13>Mar  5 10:15:02 127.0.0.1 "), 'z'),
                head + "#000#001\xFF",
                "<34><stamp>127.0.0.1 Mar  5 10:15",
            }));
  EXPECT_EQ(Messages(syslog_dir + "______boese " + day + ".log"),
            std::vector<std::string>{"<13>Mar  5 10:15:02 ../../boese raus"});
  EXPECT_EQ(Messages(syslog_dir + "_etc_cron_d_boese " + day + ".log"),
            std::vector<std::string>{"<13>Mar  5 10:15:02 /etc/cron.d/boese raus"});
  // Control bytes reach the file as escapes that no terminal acts on.
  EXPECT_EQ(
      Messages(syslog_dir + "term " + day + ".log"),
      std::vector<std::string>{"<13>Mar  5 10:15:02 term #033]0;pwned#007#033[2J #hash\tTab#177"});
  // Nothing written anywhere else.
  std::set<std::string> logs;
  // Counts every .log file under the installation: the five syslog files plus the main log make
  // six.
  for (const auto& e : fs::recursive_directory_iterator(inst.dir().path())) {
    if (e.path().extension() == ".log") logs.insert(e.path().string());
  }
  EXPECT_EQ(logs.size(), 6u);
  EXPECT_TRUE(logs.count(inst.dir().File("logs/VigilantixMain.log")));
}

// The receiver starts only with a directory and the switch on; a port it cannot have is
// reported in the start log and the service runs on.
TEST(SyslogService, StartDependsOnDirectoryAndPort) {
  // Held for both cases. The blank-directory case never tries the port, so it must log no
  // "Syslog-Server" line at all.
  SocketFd holder;
  const int port = UdpPort(&holder);
  struct Case {
    const char* name;
    bool blank_dir;
    std::vector<std::string> syslog_lines;
  } cases[] = {
      {"blank directory", true, {}},
      {"port taken",
       false,
       {"Syslog-Server could not start. [UDP port " + std::to_string(port) +
        ": Address already in use]."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation inst(c.blank_dir);
    inst.Start(port);
    // A stop status of 0 shows that the service ran on after the receiver failed.
    EXPECT_EQ(inst.Stop(), 0);
    std::vector<std::string> lines;
    for (const std::string& t : inst.LogTexts()) {
      // rfind with position 0 tests for a prefix.
      if (t.rfind("Syslog-Server", 0) == 0) lines.push_back(t);
    }
    EXPECT_EQ(lines, c.syslog_lines);
  }
}

}  // namespace
}  // namespace vx
