/*
 * Tests the mail sender and its helpers: host and port parsing, recipient splitting, message
 * building, and Mailer's delivery through SmtpPeer, servers that misbehave on purpose, and a
 * socket that only records connection attempts. Each Mailer writes to a ServiceLog in a temporary
 * directory, and LogFile reads that log back as the texts after each time stamp, so tests compare
 * whole log lines. The pause Mailer requests after an attempt is replaced by a recorder, so tests
 * do not sleep and can count the pauses. The expected log lines are built with Details, which
 * reproduces the tail Mailer appends to every success and error line.
 */
#include "service/mail/mailer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/codepage.h"
#include "platform/textutil.h"
#include "support/smtp_peer.h"
#include "support/tempdir.h"

namespace vx {
namespace {

using test::DecodedMail;
using test::SmtpPeer;
using test::SmtpPeerOptions;
using test::StoredMail;
using test::TempDir;

// Only host, credentials, protocol and default sender are set; every other TMailServer field keeps
// its default.
TMailServer Server(const std::string& host, const std::string& protocol,
                   const std::string& user = "", const std::string& password = "",
                   const std::string& sender = "melder@site.test") {
  TMailServer s;
  s.MAILHost = host;
  s.MAILUser = user;
  s.MAILPass = password;
  s.MAILProtokoll = protocol;
  s.MailVonStandard = sender;
  return s;
}

// Produces the "host:port" form that the MAILHost field holds and ParseMailHost splits at the
// first colon.
std::string Loopback(int port) {
  return "127.0.0.1:" + std::to_string(port);
}

std::string Details(const std::string& subject, const std::string& to, const std::string& from,
                    int port) {
  return " Betreff:\"" + subject + "\" An:\"" + to + "\" Von:\"" + from + "\" Host:\"" +
         Loopback(port) + "\".";
}

// A prefix longer than s compares unequal, because compare only takes the characters s has.
bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// The size check comes first; without it, s.size() - suffix.size() would wrap around for a short
// s.
bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Turns CRLF into LF so decoded bodies compare the same whatever line ends the message transport
// produced.
std::string Unix(const std::string& s) {
  return ReplaceAll(s, "\r\n", "\n");
}

// A main log, read back as the texts of its lines (what follows the time stamp and " : ").
class LogFile {
 public:
  // The flag goes straight to the log. The tests that expect the "SendMail Server = ..." first
  // line use the default true, and the test that passes false expects only refusal and error
  // lines.
  explicit LogFile(bool debug = true) { log.Configure(dir_.File("log/main.log"), debug, ""); }
  // A log file that was never written reads as empty instead of failing the test.
  std::string Raw() const {
    try {
      return dir_.Read("log/main.log");
    } catch (const std::exception&) {
      return "";
    }
  }
  // A line "<stamp> : text" yields "text"; a line without " : " is kept whole, so no line is lost.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    std::string raw = Raw();
    for (std::string_view line : SplitLines(raw)) {
      size_t sep = line.find(" : ");
      out.emplace_back(sep == std::string_view::npos ? line : line.substr(sep + 3));
    }
    return out;
  }
  // Public so each test can hand it to the Mailer it builds.
  ServiceLog log;

 private:
  TempDir dir_;
};

class MailerTest : public ::testing::Test {
 protected:
  // Timeouts default to 10 s for connecting and 60 s idle. The broken-server tests pass 1000 ms so
  // that every failure ends well inside their 5 s limit.
  MailOptions Options(int connect_ms = 10000, int idle_ms = 60000) {
    MailOptions o;
    o.connect_timeout_ms = connect_ms;
    o.idle_timeout_ms = idle_ms;
    // Captures the fixture, which outlives every Mailer built in a test body. Each requested pause
    // length in milliseconds is appended to pauses_.
    o.pause = [this](int ms) { pauses_.push_back(ms); };
    return o;
  }

  LogFile log_;
  // Shared by every Mailer built with Options(), so looping tests either clear it per case or
  // check the total, e.g. three sends give three entries.
  std::vector<int> pauses_;
};

// Listens on loopback and misbehaves in one way with every client. kDropInData speaks SMTP
// up to the "354" of DATA, takes a little of the message and hangs up.
class BadServer {
 public:
  // kSilent accepts and never answers. kHangUp closes at once. kGarbage sends one line that is not
  // an SMTP greeting and then stays silent. kDropInData is described above.
  enum class Mode { kSilent, kHangUp, kGarbage, kDropInData };

  // Binding port 0 lets the kernel pick a free port, and getsockname reads it back. The thread
  // starts last so that Run sees a listening socket and a set port.
  explicit BadServer(Mode mode) : mode_(mode) {
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        listen(listen_fd_, 8) != 0 ||
        getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      throw std::runtime_error("cannot listen on loopback");
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  // stop_ is set and the thread joined before any descriptor closes, so Run never polls or accepts
  // on a closed socket; clients_ is only read after the join.
  ~BadServer() {
    stop_ = true;
    thread_.join();
    for (int fd : clients_) close(fd);
    close(listen_fd_);
  }
  int port() const { return port_; }

 private:
  // The 20 ms poll lets the loop notice stop_ soon after the destructor sets it. Silent and
  // garbage connections stay open in clients_, so the client waits until its own idle timeout.
  void Run() {
    while (!stop_) {
      pollfd p{listen_fd_, POLLIN, 0};
      if (poll(&p, 1, 20) != 1) continue;
      int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      if (mode_ == Mode::kHangUp) {
        close(fd);
        continue;
      }
      // No continue here: a garbage connection is then kept open like a silent one.
      if (mode_ == Mode::kGarbage) send(fd, "hello?\r\n", 8, MSG_NOSIGNAL);
      if (mode_ == Mode::kDropInData) {
        // Runs on this thread, so while one client is being served no further client is accepted.
        DropInData(fd);
        continue;
      }
      clients_.push_back(fd);
    }
  }

  // Answers line by line until DATA, reads part of the message and closes.
  void DropInData(int fd) {
    // MSG_NOSIGNAL makes a send to a client that already left fail with EPIPE instead of raising
    // SIGPIPE in the test process.
    auto say = [fd](std::string_view s) { send(fd, s.data(), s.size(), MSG_NOSIGNAL); };
    say("220 peer\r\n");
    std::string in;
    char buf[4096];
    bool in_data = false;
    size_t data_bytes = 0;
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 20) != 1) continue;
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      // Zero means the client closed; a negative value is an error. Both end this client.
      if (n <= 0) break;
      if (in_data) {
        data_bytes += static_cast<size_t>(n);
        // Closing after about 100 message bytes means a short message is already fully in the
        // socket buffer when the server hangs up, while a 4 MiB body is still being written.
        if (data_bytes >= 100) break;
        continue;
      }
      in.append(buf, static_cast<size_t>(n));
      // Handles every complete command already buffered, since one recv can carry several, and
      // stops at DATA so that what follows counts as message bytes.
      for (size_t eol; !in_data && (eol = in.find("\r\n")) != std::string::npos;) {
        std::string cmd = in.substr(0, 4);
        in.erase(0, eol + 2);
        if (cmd == "DATA") {
          say("354 go ahead\r\n");
          in_data = true;
          // Bytes that arrived together with the DATA line already count toward the 100.
          data_bytes = in.size();
        } else {
          say("250 ok\r\n");
        }
      }
    }
    close(fd);
  }

  Mode mode_;
  int listen_fd_ = -1;
  int port_ = 0;
  // Atomic because the test thread writes it and the server thread reads it.
  std::atomic<bool> stop_{false};
  // Only the server thread adds to it, and the destructor reads it after the join.
  std::vector<int> clients_;
  std::thread thread_;
};

// In every case the host is the text before the first colon. A port after it is used only if it is
// a number from 1 to 65535. Otherwise the protocol decides: 465 for exactly "SMTPTLS" or
// "SMTPSSL", and 25 for anything else, including lowercase "smtpssl".
TEST(MailHostTest, HostAndPortWithProtocolDefaults) {
  struct Case {
    const char* mail_host;
    const char* protocol;
    const char* host;
    int port;
  } cases[] = {
      {"mail.site.test", "SMTP", "mail.site.test", 25},
      {"mail.site.test", "SMTPTLS", "mail.site.test", 465},
      {"mail.site.test", "SMTPSSL", "mail.site.test", 465},
      {"mail.site.test", "smtpssl", "mail.site.test", 25},
      {"mail.site.test:587", "SMTP", "mail.site.test", 587},
      {"mail.site.test:2465", "SMTPSSL", "mail.site.test", 2465},
      {"10.0.0.1:65535", "SMTP", "10.0.0.1", 65535},
      {"mail.site.test:", "SMTPTLS", "mail.site.test", 465},
      {"mail.site.test:abc", "SMTP", "mail.site.test", 25},
      {"mail.site.test:0", "SMTP", "mail.site.test", 25},
      {"mail.site.test:65536", "SMTPSSL", "mail.site.test", 465},
      {"mail.site.test:25:26", "SMTP", "mail.site.test", 25},
  };
  for (const Case& c : cases) {
    MailHostPort hp = ParseMailHost(c.mail_host, c.protocol);
    EXPECT_EQ(hp.host, c.host) << c.mail_host;
    EXPECT_EQ(hp.port, c.port) << c.mail_host << " " << c.protocol;
  }
}

// Parts are split at commas and semicolons outside double quotes, trimmed, and empty parts
// dropped. BareAddress keeps what is inside angle brackets, or the whole part when there are none.
TEST(MailRecipientsTest, SplitsAtCommaAndSemicolonKeepingDisplayNames) {
  struct Case {
    const char* text;
    std::vector<std::string> parts;
    std::vector<std::string> addresses;
  } cases[] = {
      {"a@x.test", {"a@x.test"}, {"a@x.test"}},
      {" a@x.test; b@y.test,c@z.test ;",
       {"a@x.test", "b@y.test", "c@z.test"},
       {"a@x.test", "b@y.test", "c@z.test"}},
      {"\"Meier, Hans\" <h@x.test>;Anna <a@z.test>",
       {"\"Meier, Hans\" <h@x.test>", "Anna <a@z.test>"},
       {"h@x.test", "a@z.test"}},
      {" ; , ", {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> parts = SplitRecipients(c.text);
    EXPECT_EQ(parts, c.parts) << c.text;
    std::vector<std::string> addresses;
    for (const std::string& p : parts) addresses.push_back(BareAddress(p));
    EXPECT_EQ(addresses, c.addresses) << c.text;
  }
}

// The builder reads the local zone, so TZ is fixed to make the Date header predictable. It is
// restored before any ASSERT can return early and leave the process with a changed zone.
TEST(MailMessageTest, HeadersBodyAndLineLimitsDecodeBack) {
  const char* old_tz = std::getenv("TZ");
  std::string saved_tz = old_tz ? old_tz : "";
  setenv("TZ", "CET-1", 1);  // a fixed +01:00 without needing zone files
  tzset();
  WallTime date = std::chrono::system_clock::from_time_t(1741093509);  // 2025-03-04 13:05:09Z

  // The subject is CP1252, including 0x80 for the euro sign, and is long enough that it must be
  // split into several encoded-words.
  std::string subject =
      "St\xF6rung am Standort S\xFC"
      "d: Pr\xFC"
      "fung fehlgeschlagen, Gr\xF6\xDF"
      "e \xFC"
      "berschritten \x80 \xE4\xF6\xFC\xC4\xD6\xDC\xDF";
  std::string long_line(150, 'x');
  // The body mixes a blank before CRLF, a lone LF, and a 150-character line containing "=", which
  // quoted-printable must escape and split with soft breaks to keep within 76 characters.
  std::string body = "<b>Wert = 5 &amp; mehr</b> \r\nKosten 3 \x80 \nZeile mit Blank \r\n" +
                     long_line + "=" + long_line + "\r\nEnde";
  std::string raw = BuildMailMessage("J\xF6rg Admin <admin@site.test>", "a@x.test;B <b@y.test>",
                                     subject, body, date, "host.test");
  if (old_tz) {
    setenv("TZ", saved_tz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();

  // 1741093509 is 13:05:09 UTC, so in the fixed +01:00 zone the header shows 14:05:09 +0100.
  EXPECT_TRUE(StartsWith(raw, "Date: Tue, 04 Mar 2025 14:05:09 +0100\r\n")) << raw;
  EXPECT_NE(raw.find("\r\nContent-Transfer-Encoding: quoted-printable\r\n"), std::string::npos);
  EXPECT_NE(raw.find("\r\nMIME-Version: 1.0\r\n"), std::string::npos);
  size_t id = raw.find("\r\nMessage-ID: <");
  ASSERT_NE(id, std::string::npos) << raw;
  // Offset 15 skips "\r\nMessage-ID: <", and the value runs to the line end, including the closing
  // ">".
  std::string id_value = raw.substr(id + 15, raw.find("\r\n", id + 2) - (id + 15));
  ASSERT_EQ(id_value.size(), 38u) << id_value;
  EXPECT_TRUE(std::all_of(id_value.begin(), id_value.begin() + 16, [](char c) {
    return std::isxdigit(static_cast<unsigned char>(c));
  })) << id_value;
  EXPECT_EQ(id_value.substr(16), ".1741093509@host.test>");
  // The subject needs several encoded-words to keep within the line limit.
  size_t subject_at = raw.find("\r\nSubject: =?UTF-8?B?");
  ASSERT_NE(subject_at, std::string::npos) << raw;
  // 15 is the length of "?=\r\n =?UTF-8?B?": the first encoded-word ends its line and the folded
  // next line starts with another one.
  EXPECT_EQ(raw.compare(raw.find("?=\r\n", subject_at), 15, "?=\r\n =?UTF-8?B?"), 0) << raw;
  for (std::string_view line : SplitLines(raw)) {
    EXPECT_LE(line.size(), 76u) << line;
  }
  // Every CR must be followed by LF and every LF preceded by CR, so the body's lone LF must have
  // been turned into CRLF.
  for (size_t i = 0; i < raw.size(); ++i) {
    bool cr_lf = raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n';
    bool lf_after_cr = raw[i] == '\n' && i > 0 && raw[i - 1] == '\r';
    if ((raw[i] == '\r' && !cr_lf) || (raw[i] == '\n' && !lf_after_cr)) {
      ADD_FAILURE() << "lone line end at " << i;
    }
  }

  DecodedMail m = test::DecodeMail(raw);
  EXPECT_EQ(m.subject,
            "St\xC3\xB6rung am Standort S\xC3\xBC"
            "d: Pr\xC3\xBC"
            "fung fehlgeschlagen, Gr\xC3\xB6\xC3\x9F"
            "e \xC3\xBC"
            "berschritten \xE2\x82\xAC \xC3\xA4\xC3\xB6\xC3\xBC\xC3\x84\xC3\x96\xC3\x9C\xC3\x9F");
  EXPECT_EQ(m.from, "J\xC3\xB6rg Admin <admin@site.test>");
  // The To header joins the split recipients with ", ", whatever separators were given.
  EXPECT_EQ(m.to, "a@x.test, B <b@y.test>");
  EXPECT_EQ(m.date_iso, "2025-03-04T14:05:09+01:00");
  // The builder takes no content type, and the decoded type is HTML even for this plain body.
  EXPECT_EQ(m.content_type, "text/html;utf-8");
  // Both sides are normalised with Unix, so only the text counts. The builder adds a final line
  // end after "Ende", and the CP1252 euro reads back as UTF-8.
  EXPECT_EQ(Unix(m.body), Unix("<b>Wert = 5 &amp; mehr</b> \r\nKosten 3 \xE2\x82\xAC \nZeile mit "
                               "Blank \r\n" +
                               long_line + "=" + long_line + "\r\nEnde\r\n"));

  // A pure ASCII subject that fits on one line stays unencoded.
  std::string plain =
      BuildMailMessage("a@site.test", "b@site.test", "Alles gut", "x", date, "host.test");
  EXPECT_NE(plain.find("\r\nSubject: Alles gut\r\n"), std::string::npos) << plain;

  // Encoded-words hold standard padded Base64 of the UTF-8 text.
  struct Case {
    const char* subject;
    const char* header;
  } cases[] = {{"\xC4", "Subject: =?UTF-8?B?w4Q=?="},
               {"\xC4x", "Subject: =?UTF-8?B?w4R4?="},
               {"\xC4xy", "Subject: =?UTF-8?B?w4R4eQ==?="}};
  for (const Case& c : cases) {
    std::string raw = BuildMailMessage("a@site.test", "b@site.test", c.subject, "x", date, "h");
    EXPECT_NE(raw.find("\r\n" + std::string(c.header) + "\r\n"), std::string::npos) << raw;
  }
}

// The first hook supplies the text in brackets on the debug line, e.g. event 4 gives "[Ping Server
// 4]". The second replaces "%E" in subject and body. The body arrives with its non-ASCII letter as
// an HTML entity, under an HTML content type despite "text/plain". The log keeps the subject in
// CP1252 while the mail carries it in UTF-8.
TEST_F(MailerTest, PlainSmtpDeliversEventMailWithEntitiesAndLogsSuccess) {
  SmtpPeer peer;
  Mailer mailer(log_.log, {Server(Loopback(peer.port()), "SMTP")}, "standard@site.test", Options());
  mailer.SetEventHooks(
      [](int e) { return "Ping Server " + std::to_string(e); },
      [](int e, std::string_view t) { return ReplaceAll(t, "%E", std::to_string(e)); });

  ASSERT_TRUE(mailer.SendMail(4, "0", "Leitstand <leitstand@site.test>", "ops@site.test",
                              "St\xF6rung \xE4 Ereignis %E",
                              "Stra\xDF"
                              "e %E<br>",
                              "text/plain"));

  std::vector<std::string> lines = log_.Messages();
  ASSERT_EQ(lines.size(), 2u) << log_.Raw();
  EXPECT_TRUE(EndsWith(lines[0], "SendMail Server = \"0\" [Ping Server 4]")) << lines[0];
  EXPECT_EQ(lines[1], "Mail sended SMTP" + Details("St\xF6rung \xE4 Ereignis 4", "ops@site.test",
                                                   "Leitstand <leitstand@site.test>", peer.port()));
  EXPECT_EQ(pauses_, std::vector<int>{1000});

  std::vector<StoredMail> mails = peer.Mails();
  ASSERT_EQ(mails.size(), 1u);
  // The envelope sender is the bare address taken from the display form.
  EXPECT_EQ(mails[0].mail_from, "leitstand@site.test");
  EXPECT_EQ(mails[0].rcpt_tos, std::vector<std::string>{"ops@site.test"});
  DecodedMail m = test::DecodeMail(mails[0].raw);
  EXPECT_EQ(m.subject, "St\xC3\xB6rung \xC3\xA4 Ereignis 4");
  EXPECT_EQ(Unix(m.body), "Stra&szlig;e 4<br>\n");
  EXPECT_EQ(m.content_type, "text/html;utf-8");
  EXPECT_FALSE(m.message_id.empty());
  EXPECT_FALSE(m.date_iso.empty());
}

// The peer demands a login, so only the right password delivers, and with no user no AUTH is tried
// and MAIL is refused. Neither password may show up in the log, and each of the three sends
// requests one pause.
TEST_F(MailerTest, LoginOnlyWithUserAndPasswordNeverLogged) {
  const std::string kPassword = "Geheim-7x!";
  const std::string kWrong = "Falsch-3y?";
  SmtpPeer peer({"melder", kPassword});
  struct Case {
    const char* user;
    std::string password;
    bool sent;
  } cases[] = {
      {"melder", kPassword, true},
      {"melder", kWrong, false},
      // No user: no AUTH at all, which this server refuses at MAIL.
      {"", "", false},
  };
  for (const Case& c : cases) {
    LogFile log;
    Mailer mailer(log.log, {Server(Loopback(peer.port()), "SMTP", c.user, c.password)},
                  "standard@site.test", Options());
    EXPECT_EQ(mailer.SendMail(-1, "0", "a@site.test", "b@site.test", "Test", "x", ""), c.sent)
        << c.user << "/" << c.password;
    std::string last = log.Messages().back();
    std::string details = Details("Test", "b@site.test", "a@site.test", peer.port());
    if (c.sent) {
      EXPECT_EQ(last, "Mail sended SMTP" + details);
    } else {
      EXPECT_TRUE(StartsWith(last, "Error Mail sending SMTP [")) << last;
      EXPECT_TRUE(EndsWith(last, "]" + details)) << last;
      // The bracketed reason must not be empty.
      EXPECT_GT(last.size(), std::string("Error Mail sending SMTP []").size() + details.size());
    }
    EXPECT_EQ(log.Raw().find(kPassword), std::string::npos) << log.Raw();
    EXPECT_EQ(log.Raw().find(kWrong), std::string::npos) << log.Raw();
  }
  EXPECT_EQ(peer.Mails().size(), 1u);
  EXPECT_EQ(pauses_.size(), 3u);
}

// Both protocol names start TLS from the first byte, and both log as "SMTPTLS". The second pass
// reassigns the options as user, password and TLS, so the peer stays TLS-only and now also demands
// a login.
TEST_F(MailerTest, BothTlsProtocolsSpeakTlsFromTheFirstByte) {
  for (bool login : {false, true}) {
    SmtpPeerOptions o;
    o.tls = true;
    if (login) o = {"melder", "Geheim-7x!", true};
    SmtpPeer peer(o);
    for (const char* protocol : {"SMTPTLS", "SMTPSSL"}) {
      LogFile log;
      Mailer mailer(log.log, {Server(Loopback(peer.port()), protocol, o.user, o.password)},
                    "standard@site.test", Options());
      EXPECT_TRUE(mailer.SendMail(-1, "0", "a@site.test", "b@site.test", "TLS", "x", ""))
          << protocol << " login " << login << "\n"
          << log.Raw();
      EXPECT_EQ(log.Messages().back(),
                "Mail sended SMTPTLS" + Details("TLS", "b@site.test", "a@site.test", peer.port()));
    }
    EXPECT_EQ(peer.Mails().size(), 2u);

    // The same port without TLS gets nowhere: the mails above did travel encrypted.
    Mailer plain(log_.log, {Server(Loopback(peer.port()), "SMTP", o.user, o.password)},
                 "standard@site.test", Options(1000, 1000));
    EXPECT_FALSE(plain.SendMail(-1, "0", "a@site.test", "b@site.test", "TLS", "x", ""));
    EXPECT_EQ(peer.Mails().size(), 2u);
  }
}

// Server number "1" picks the second entry; out of range, negative, non-numeric and empty numbers
// all fall back to entry 0. A blank sender becomes that server's default sender, and a blank
// recipient becomes the address given to the constructor.
TEST_F(MailerTest, ServerNumberFallsBackToFirstEntryAndDefaultsFillSenderAndRecipient) {
  SmtpPeer peer;
  TMailServerListe servers = {
      Server(Loopback(peer.port()), "SMTP", "", "", "null@site.test"),
      Server(Loopback(peer.port()), "SMTP", "", "", "eins@site.test"),
  };
  Mailer mailer(log_.log, servers, "standard@site.test", Options());
  struct Case {
    const char* server_num;
    const char* sender;
  } cases[] = {{"1", "eins@site.test"},  {"7", "null@site.test"}, {"x", "null@site.test"},
               {"-3", "null@site.test"}, {"", "null@site.test"},  {"0", "null@site.test"}};
  for (const Case& c : cases) {
    EXPECT_TRUE(mailer.SendMail(-1, c.server_num, " ", "  ", "Wahl", "x", "")) << c.server_num;
    EXPECT_EQ(log_.Messages().back(),
              "Mail sended SMTP" + Details("Wahl", "standard@site.test", c.sender, peer.port()));
  }
  std::vector<StoredMail> mails = peer.Mails();
  ASSERT_EQ(mails.size(), std::size(cases));
  for (size_t i = 0; i < mails.size(); ++i) {
    EXPECT_EQ(mails[i].mail_from, cases[i].sender) << cases[i].server_num;
    EXPECT_EQ(mails[i].rcpt_tos, std::vector<std::string>{"standard@site.test"});
  }
}

// A server number of "-1" is rejected before the list is looked at. An empty list is reported,
// while a lowercase "smtp" or an unknown protocol fails with nothing logged after the debug line.
// In no case is a pause requested.
TEST_F(MailerTest, NothingIsSentWithoutServerOrKnownProtocol) {
  struct Case {
    TMailServerListe servers;
    const char* server_num;
    std::vector<std::string> after_debug_line;
  } cases[] = {
      // "-1" is checked before the list, so even an empty list says nothing.
      {{}, "-1", {}},
      {{}, "0", {"Kein Mailserver vorhanden. Liste ist leer."}},
      {{Server("127.0.0.1:1", "smtp")}, "0", {}},
      {{Server("127.0.0.1:1", "POP3")}, "0", {}},
  };
  for (const Case& c : cases) {
    LogFile log;
    std::vector<int> pauses;
    MailOptions o;
    // Options() is not used, so the timeouts are MailOptions' own defaults; only the pause is
    // replaced.
    o.pause = [&pauses](int ms) { pauses.push_back(ms); };
    Mailer mailer(log.log, c.servers, "standard@site.test", o);
    EXPECT_FALSE(mailer.SendMail(-1, c.server_num, "a@site.test", "b@site.test", "S", "B", ""));
    std::vector<std::string> lines = log.Messages();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(EndsWith(lines[0], "SendMail Server = \"" + std::string(c.server_num) + "\" []"))
        << lines[0];
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), c.after_debug_line)
        << c.server_num;
    EXPECT_TRUE(pauses.empty());
  }
}

// Each split recipient's bare address becomes one RCPT TO, and the To header lists them joined
// with ", ". The log line shows the recipient text exactly as given.
TEST_F(MailerTest, EveryRecipientIsAnEnvelopeRecipient) {
  SmtpPeer peer;
  Mailer mailer(log_.log, {Server(Loopback(peer.port()), "SMTP")}, "standard@site.test", Options());
  const std::string to = "\"Meier, Hans\" <h@x.test>; b@y.test,Anna <a@z.test>";
  ASSERT_TRUE(mailer.SendMail(-1, "0", "a@site.test", to, "Verteiler", "x", ""));
  std::vector<StoredMail> mails = peer.Mails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].rcpt_tos, (std::vector<std::string>{"h@x.test", "b@y.test", "a@z.test"}));
  EXPECT_EQ(test::DecodeMail(mails[0].raw).to,
            "\"Meier, Hans\" <h@x.test>, b@y.test, Anna <a@z.test>");
  EXPECT_EQ(log_.Messages().back(),
            "Mail sended SMTP" + Details("Verteiler", to, "a@site.test", peer.port()));
}

// Covers a port with no listener, a silent server, an immediate hang-up and a non-SMTP greeting,
// each in plain and TLS mode. Each must fail within 5 s under 1000 ms timeouts, give a non-empty
// reason without the word "errno", and request exactly one pause.
TEST_F(MailerTest, BrokenServersFailWithinTheLimitsAndAreLogged) {
  BadServer silent(BadServer::Mode::kSilent);
  BadServer hang_up(BadServer::Mode::kHangUp);
  BadServer garbage(BadServer::Mode::kGarbage);
  struct Case {
    const char* what;
    int port;
  } cases[] = {{"refused", test::FreeTcpPort()},
               {"silent", silent.port()},
               {"hang-up", hang_up.port()},
               {"garbage", garbage.port()}};
  for (const Case& c : cases) {
    for (const char* protocol : {"SMTP", "SMTPSSL"}) {
      LogFile log;
      pauses_.clear();
      Mailer mailer(log.log, {Server(Loopback(c.port), protocol)}, "standard@site.test",
                    Options(1000, 1000));
      auto start = std::chrono::steady_clock::now();
      EXPECT_FALSE(mailer.SendMail(-1, "0", "a@site.test", "b@site.test", "Weg", "x", ""))
          << c.what;
      auto elapsed = std::chrono::steady_clock::now() - start;
      EXPECT_LT(elapsed, std::chrono::seconds(5)) << c.what << " " << protocol;
      // SMTPSSL is logged under the name SMTPTLS.
      std::string word = std::string(protocol) == "SMTP" ? "SMTP" : "SMTPTLS";
      std::string last = log.Messages().back();
      EXPECT_TRUE(StartsWith(last, "Error Mail sending " + word + " [")) << last;
      EXPECT_TRUE(EndsWith(last, "]" + Details("Weg", "b@site.test", "a@site.test", c.port)))
          << last;
      EXPECT_EQ(last.find("[]"), std::string::npos) << last;
      EXPECT_EQ(last.find("errno"), std::string::npos) << last;
      EXPECT_EQ(pauses_, std::vector<int>{1000}) << c.what;
    }
  }
}

// The reason names what happened, not a number left over from another call.
TEST_F(MailerTest, ReasonsOfFailuresAreReadable) {
  BadServer hang_up(BadServer::Mode::kHangUp);
  BadServer drop(BadServer::Mode::kDropInData);
  const int refused = test::FreeTcpPort();
  struct Case {
    const char* what;
    int port;
    size_t body_size;
    std::vector<std::string> reasons;  // one of them ends the text in brackets
  } cases[] = {
      {"refused", refused, 10, {": Couldn't connect to server: Connection refused"}},
      {"hang-up", hang_up.port(), 10, {"Connection closed by the server"}},
      // The message fits the socket's buffer: the server closes before its answer.
      {"closed in DATA",
       drop.port(),
       10,
       {"Connection closed by the server before it confirmed the message"}},
      // The server closes while the client is still writing the message.
      {"closed while writing",
       drop.port(),
       size_t{4} << 20,
       {"Send failure: Connection reset by peer", "Send failure: Broken pipe",
        "Connection closed by the server while the message was being sent"}},
  };
  for (const Case& c : cases) {
    LogFile log;
    Mailer mailer(log.log, {Server(Loopback(c.port), "SMTP")}, "standard@site.test",
                  Options(5000, 5000));
    EXPECT_FALSE(mailer.SendMail(-1, "0", "a@site.test", "b@site.test", "Weg",
                                 std::string(c.body_size, 'x'), ""));
    const std::string last = log.Messages().back();
    const std::string tail = "]" + Details("Weg", "b@site.test", "a@site.test", c.port);
    ASSERT_TRUE(StartsWith(last, "Error Mail sending SMTP [") && EndsWith(last, tail)) << last;
    // 25 is the length of "Error Mail sending SMTP [", so this cuts out the text inside the
    // brackets.
    const std::string reason = last.substr(25, last.size() - 25 - tail.size());
    // The reason only has to end with one of the accepted texts. Writing the 4 MiB body may end in
    // a reset, a broken pipe or a detected close, depending on timing.
    EXPECT_TRUE(std::any_of(c.reasons.begin(), c.reasons.end(),
                            [&](const std::string& r) { return EndsWith(reason, r); }))
        << c.what << ": " << reason;
  }
}

// A listening socket that never accepts: a client that tried to connect shows as pending.
class Witness {
 public:
  // The connection completes into the listen backlog without an accept, which makes the socket
  // readable.
  Witness() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      throw std::runtime_error("cannot listen on loopback");
    }
    port_ = ntohs(addr.sin_port);
  }
  ~Witness() { close(fd_); }
  int port() const { return port_; }
  // A zero-timeout poll tells at once whether any client has connected.
  bool Knocked() const {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A line break in an address (Events.cfg carries "#13" as CR, the one-shot request any
// byte) would add envelope recipients in the dialogue. Such an address is refused with a
// log line that stays one line; the mail goes to the others.
TEST_F(MailerTest, AddressesWithControlCharactersAreRefusedOthersStillGo) {
  SmtpPeer peer;
  Mailer mailer(log_.log, {Server(Loopback(peer.port()), "SMTP")}, "standard@site.test", Options());
  // The explicit length keeps the NUL byte, which a plain string literal would end at.
  const std::string to =
      "ok1@x.test; evil@x.test\r\nRCPT TO:<spy@y.test>, cr@x.test\r,ok2@y.test;" +
      std::string("nul@z.test\0", 11) + ";\"Eve\x1B[2J\" <e@z.test>, tab\t@z.test";
  ASSERT_TRUE(mailer.SendMail(-1, "0", "a@site.test", to, "Umschlag", "x", ""));

  std::vector<StoredMail> mails = peer.Mails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].mail_from, "a@site.test");
  EXPECT_EQ(mails[0].rcpt_tos, (std::vector<std::string>{"ok1@x.test", "ok2@y.test"}));
  EXPECT_EQ(test::DecodeMail(mails[0].raw).to, "ok1@x.test, ok2@y.test");
  EXPECT_EQ(mails[0].raw.find("spy@"), std::string::npos);

  const std::string refused = "Mail recipient refused, control characters in ";
  std::vector<std::string> lines = log_.Messages();
  // One debug line, five refusals and the success line.
  ASSERT_EQ(lines.size(), 7u) << log_.Raw();
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
            (std::vector<std::string>{
                refused + "\"evil@x.test??RCPT TO:<spy@y.test>\"",
                refused + "\"cr@x.test?\"",
                refused + "\"nul@z.test?\"",
                refused + "\"\"Eve?[2J\" <e@z.test>\"",
                refused + "\"tab?@z.test\"",
                "Mail sended SMTP" +
                    Details("Umschlag", MaskControlChars(to), "a@site.test", peer.port()),
            }));
}

// When the sender, or every recipient, is refused, both SendMail and SendMailDirekt fail without
// connecting, log the refusals and an error with the reason, and still request one pause.
TEST_F(MailerTest, WithoutAUsableSenderOrRecipientNoConnectionIsMade) {
  struct Case {
    const char* what;
    std::string sender;
    std::string to;
    std::vector<std::string> refused;
    std::string reason;
  } cases[] = {
      {"sender",
       "a@site.test\r\nRCPT TO:<spy@y.test>",
       "b@site.test",
       {"Mail sender refused, control characters in \"a@site.test??RCPT TO:<spy@y.test>\""},
       "No usable sender address"},
      {"every recipient",
       "a@site.test",
       "b@site.test\n; \x7F",
       {"Mail recipient refused, control characters in \"b@site.test?\"",
        "Mail recipient refused, control characters in \"?\""},
       "No usable recipient address"},
  };
  for (const Case& c : cases) {
    for (bool direct : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (direct ? " direct" : ""));
      // A new Witness for each case, so a connection from an earlier case cannot show up as a
      // knock.
      Witness server;
      // With debug off, the expected lines are just the refusals and the error.
      LogFile log(false);
      pauses_.clear();
      Mailer mailer(log.log, {Server(Loopback(server.port()), "SMTP")}, "standard@site.test",
                    Options());
      EXPECT_FALSE(direct ? mailer.SendMailDirekt(Loopback(server.port()), "", "", "SMTP", c.sender,
                                                  c.to, "Nichts", "x", "")
                          : mailer.SendMail(-1, "0", c.sender, c.to, "Nichts", "x", ""));
      EXPECT_FALSE(server.Knocked());
      std::vector<std::string> expected = c.refused;
      expected.push_back(
          "Error Mail sending SMTP [" + c.reason + "]" +
          Details("Nichts", MaskControlChars(c.to), MaskControlChars(c.sender), server.port()));
      EXPECT_EQ(log.Messages(), expected);
      EXPECT_EQ(pauses_, std::vector<int>{1000});
    }
  }
}

// A subject with a word longer than a header line (a URL or command output in %WERT1%) is
// encoded so that every line stays short, and reads back as it was.
TEST_F(MailerTest, SubjectsThatCannotFoldAtBlanksAreEncodedAndReadBack) {
  SmtpPeer peer;
  Mailer mailer(log_.log, {Server(Loopback(peer.port()), "SMTP")}, "standard@site.test", Options());
  std::string url = "https://site.test/pruefung?";
  // Appends "k<i>=v&" pieces until the URL has at least 1200 characters.
  for (int i = 0; url.size() < 1200; ++i) url += "k" + std::to_string(i) + "=v&";
  const std::string subjects[] = {
      "Fehler bei " + url + " seit 5 Minuten",
      "Pr\xFC"
      "fung " +
          url,
      std::string(100, 'A') + " " + std::string(100, 'B'),
      "=?UTF-8?B?QQ==?= bleibt so",
      "Erste " + std::string(70, 'x'),
  };
  for (const std::string& subject : subjects) {
    ASSERT_TRUE(mailer.SendMail(-1, "0", "a@site.test", "b@site.test", subject, "x", ""))
        << log_.Raw();
  }
  std::vector<StoredMail> mails = peer.Mails();
  ASSERT_EQ(mails.size(), std::size(subjects));
  for (size_t i = 0; i < mails.size(); ++i) {
    // Each subject must read back as the UTF-8 form of the CP1252 text, with every line at most 76
    // characters.
    EXPECT_EQ(test::DecodeMail(mails[i].raw).subject, Cp1252ToUtf8(subjects[i])) << subjects[i];
    for (std::string_view line : SplitLines(mails[i].raw)) EXPECT_LE(line.size(), 76u) << line;
  }
}

TEST_F(MailerTest, WorkersSendAtTheSameTime) {
  SmtpPeer peer;
  // The values are the connect timeout, the idle timeout and a pause that returns at once.
  Mailer mailer(log_.log, {Server(Loopback(peer.port()), "SMTP")}, "standard@site.test",
                MailOptions{10000, 60000, [](int) {}});
  constexpr int kWorkers = 4;
  std::atomic<int> sent{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < kWorkers; ++i) {
    // Four threads share one Mailer and each sends a different subject.
    workers.emplace_back([&, i] {
      std::string subject = "Worker " + std::to_string(i);
      if (mailer.SendMail(-1, "0", "a@site.test", "b@site.test", subject, "x", "")) ++sent;
    });
  }
  for (std::thread& t : workers) t.join();
  EXPECT_EQ(sent.load(), kWorkers);
  std::vector<StoredMail> mails = peer.Mails();
  ASSERT_EQ(mails.size(), static_cast<size_t>(kWorkers));
  std::vector<std::string> subjects;
  for (const StoredMail& m : mails) subjects.push_back(test::DecodeMail(m.raw).subject);
  // Delivery order between the threads is not fixed, so the subjects are sorted before comparing.
  std::sort(subjects.begin(), subjects.end());
  EXPECT_EQ(subjects, (std::vector<std::string>{"Worker 0", "Worker 1", "Worker 2", "Worker 3"}));
}

// Without an injected pause, even a refused connection, which fails at once, makes SendMail take
// at least a second.
TEST(MailPauseTest, WithoutAnInjectedPauseAnAttemptTakesASecond) {
  LogFile log;
  MailOptions o;
  o.connect_timeout_ms = 1000;
  Mailer mailer(log.log, {Server(Loopback(test::FreeTcpPort()), "SMTP")}, "standard@site.test", o);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(mailer.SendMail(-1, "0", "a@site.test", "b@site.test", "S", "x", ""));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}

// A direct send replaces the list with one server and delivers the body as given, with the umlaut
// as an entity. The later call with protocol "IMAP" fails, sends nothing, logs nothing after the
// success line and requests no pause.
TEST_F(MailerTest, DirectSendReplacesTheListAndTakesTextsAsGiven) {
  SmtpPeer peer({"melder", "Geheim-7x!"});
  Mailer mailer(log_.log, {Server("127.0.0.1:1", "SMTP"), Server("127.0.0.1:2", "SMTP")},
                "standard@site.test", Options());
  EXPECT_TRUE(mailer.SendMailDirekt(Loopback(peer.port()), "melder", "Geheim-7x!", "SMTP",
                                    "a@site.test", "b@site.test", "Testmail", "T\xFCr", ""));
  EXPECT_EQ(mailer.ServerCount(), 1u);
  EXPECT_FALSE(mailer.SendMailDirekt(Loopback(peer.port()), "melder", "Geheim-7x!", "IMAP",
                                     "a@site.test", "b@site.test", "Testmail", "x", ""));
  std::vector<StoredMail> mails = peer.Mails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(Unix(test::DecodeMail(mails[0].raw).body), "T&uuml;r\n");
  EXPECT_EQ(log_.Messages().back(),
            "Mail sended SMTP" + Details("Testmail", "b@site.test", "a@site.test", peer.port()));
  EXPECT_EQ(pauses_.size(), 1u);
}

}  // namespace
}  // namespace vx
