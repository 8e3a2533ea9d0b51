/*
 * Starts the Python smtp-catcher, and optionally stunnel in front of it, as child processes in a
 * temp directory, and reads back what the catcher stored. The catcher must start first because
 * stunnel's configuration forwards to the catcher's port. Each start takes a free loopback port,
 * waits for a sign of readiness and retries with a new port, up to three attempts. Mails reads the
 * numbered .eml and .json files the catcher writes. DecodeMail runs a Python decoder on a raw
 * message and splits its NUL-separated output into fields.
 */
#include "support/smtp_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/process.h"

#ifndef VIGILANTIX_SOURCE_DIR
#error "VIGILANTIX_SOURCE_DIR must name the source tree"
#endif

namespace vx::test {
namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr int kStartTimeoutMs = 15000;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// WaitProcess returns -2 only on timeout, so with a zero timeout any other result means the
// process has ended.
bool ProcessGone(int pid) {
  return WaitProcess(pid, 0) != -2;
}

// SIGTERM first, then SIGKILL if it still runs after 5 s; pid becomes -1, so later calls do
// nothing.
void Stop(int& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (WaitProcess(pid, 5000) == -2) {
    kill(pid, SIGKILL);
    WaitProcess(pid, 5000);
  }
  pid = -1;
}

// Readiness probe for stunnel, which writes no ready file: a successful connect to the loopback
// port means it listens.
bool CanConnect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

void Sleep10ms() {
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The strings of a flat JSON object of strings and string lists, in order of appearance;
// enough for the catcher's envelope files.
std::vector<std::string> JsonStrings(const std::string& json) {
  std::vector<std::string> out;
  // Takes every quoted string, keys and values alike; a backslash makes the next character
  // literal, so an escaped quote stays inside the string.
  for (size_t i = 0; i < json.size(); ++i) {
    if (json[i] != '"') continue;
    std::string s;
    for (++i; i < json.size() && json[i] != '"'; ++i) {
      if (json[i] == '\\' && i + 1 < json.size()) ++i;
      s += json[i];
    }
    out.push_back(s);
  }
  return out;
}

}  // namespace

// Binding to port 0 makes the kernel pick an unused port, read back with getsockname. The socket
// closes before returning, so the port is free but not reserved.
int FreeTcpPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    throw std::runtime_error("cannot get a free port");
  }
  close(fd);
  return ntohs(addr.sin_port);
}

SmtpPeer::SmtpPeer(SmtpPeerOptions options) : options_(std::move(options)) {
  // A constructor that throws gets no destructor call, so processes already started are stopped
  // here before rethrowing.
  try {
    StartCatcher();
    if (options_.tls) StartStunnel();
  } catch (...) {
    Stop(stunnel_pid_);
    Stop(catcher_pid_);
    throw;
  }
}

SmtpPeer::~SmtpPeer() {
  Stop(stunnel_pid_);
  Stop(catcher_pid_);
}

// The port may be taken between asking the kernel and binding it; then another one is tried.
void SmtpPeer::StartCatcher() {
  std::string script = std::string(VIGILANTIX_SOURCE_DIR) + "/tools/smtp-catcher/smtp_catcher.py";
  // Each attempt gets a new port. The catcher signals readiness by creating the ready file, and a
  // catcher that exits early, for instance because the port was taken, ends the wait at once.
  for (int attempt = 0; attempt < 3; ++attempt) {
    smtp_port_ = FreeTcpPort();
    std::string ready = dir_.File("catcher.ready");
    std::vector<std::string> args = {script,      "--port",           std::to_string(smtp_port_),
                                     "--maildir", dir_.File("mails"), "--ready-file",
                                     ready};
    if (!options_.user.empty()) {
      args.push_back("--auth");
      args.push_back(options_.user + ":" + options_.password);
    }
    catcher_pid_ = StartProcess(kPython, args, {}, dir_.File("catcher.log"));
    if (catcher_pid_ < 0) throw std::runtime_error("cannot start " + script);
    for (int waited = 0; waited < kStartTimeoutMs; waited += 10) {
      if (Exists(ready)) return;
      if (ProcessGone(catcher_pid_)) break;
      Sleep10ms();
    }
    // Reached on timeout or early exit; Stop resets catcher_pid_ before the next attempt.
    Stop(catcher_pid_);
  }
  // After three failed attempts, the catcher's log becomes part of the exception message.
  throw std::runtime_error("smtp_catcher.py did not come up: " +
                           ReadFile(dir_.File("catcher.log")));
}

void SmtpPeer::StartStunnel() {
  // Makes a self-signed certificate for localhost with an unencrypted key. The exit code is not
  // checked; success is judged by whether the certificate file exists.
  RunProcess("/usr/bin/openssl",
             {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
              "/CN=localhost", "-keyout", dir_.File("key.pem"), "-out", dir_.File("cert.pem")});
  if (!Exists(dir_.File("cert.pem"))) throw std::runtime_error("openssl made no certificate");
  for (int attempt = 0; attempt < 3; ++attempt) {
    tls_port_ = FreeTcpPort();
    // foreground = yes keeps stunnel from detaching, so the pid from StartProcess stays the
    // running process. The service accepts TLS on tls_port_ and forwards plain text to the
    // catcher.
    dir_.Write("stunnel.conf", "foreground = yes\npid =\ndebug = 4\n[smtps]\naccept = 127.0.0.1:" +
                                   std::to_string(tls_port_) +
                                   "\nconnect = 127.0.0.1:" + std::to_string(smtp_port_) +
                                   "\ncert = " + dir_.File("cert.pem") +
                                   "\nkey = " + dir_.File("key.pem") + "\n");
    stunnel_pid_ = StartProcess("/usr/bin/stunnel4", {dir_.File("stunnel.conf")}, {},
                                dir_.File("stunnel.log"));
    if (stunnel_pid_ < 0) throw std::runtime_error("cannot start stunnel4");
    for (int waited = 0; waited < kStartTimeoutMs; waited += 10) {
      if (CanConnect(tls_port_)) return;
      if (ProcessGone(stunnel_pid_)) break;
      Sleep10ms();
    }
    Stop(stunnel_pid_);
  }
  throw std::runtime_error("stunnel4 did not come up: " + ReadFile(dir_.File("stunnel.log")));
}

std::vector<StoredMail> SmtpPeer::Mails() const {
  std::vector<StoredMail> mails;
  // The catcher numbers its files from 1 upward, and the first missing n.eml ends the list, so the
  // numeric order is the order of arrival.
  for (int n = 1;; ++n) {
    std::string base = dir_.File("mails/" + std::to_string(n));
    if (!Exists(base + ".eml")) break;
    StoredMail mail;
    mail.raw = ReadFile(base + ".eml");
    // ["mail_from", sender, "rcpt_tos", recipient...]
    std::vector<std::string> strings = JsonStrings(ReadFile(base + ".json"));
    // Needs at least "mail_from", the sender and "rcpt_tos"; the recipients start at index 3 and
    // may be none.
    if (strings.size() < 3) throw std::runtime_error("bad envelope file " + base + ".json");
    mail.mail_from = strings[1];
    mail.rcpt_tos.assign(strings.begin() + 3, strings.end());
    mails.push_back(std::move(mail));
  }
  return mails;
}

DecodedMail DecodeMail(const std::string& raw) {
  // Prints seven fields joined by NUL bytes: subject, from, to, the Date as ISO text, message-id,
  // content type with charset, and body. Any parsing defect or missing Date makes it exit
  // non-zero.
  static constexpr const char* kDecoder = R"(
import sys, email, email.policy
m = email.message_from_bytes(open(sys.argv[1], 'rb').read(), policy=email.policy.default)
if m.defects:
    sys.exit('defects: %r' % m.defects)
fields = [str(m['subject']), str(m['from']), str(m['to']), m['date'].datetime.isoformat(),
          str(m['message-id']), m.get_content_type() + ';' + str(m.get_content_charset()),
          m.get_content()]
sys.stdout.buffer.write('\0'.join(fields).encode('utf-8'))
)";
  TempDir dir;
  dir.Write("mail.eml", raw);
  ProcessResult r = RunProcess(kPython, {"-c", kDecoder, dir.File("mail.eml")});
  if (r.exit_code != 0) throw std::runtime_error("cannot decode the mail: " + r.err);
  // Starts with one empty part and opens a new one at each NUL, so six separators give the seven
  // expected fields.
  std::vector<std::string> parts(1);
  for (char c : r.out) {
    if (c == '\0') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  if (parts.size() != 7) throw std::runtime_error("unexpected decoder output: " + r.out);
  return {parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6]};
}

}  // namespace vx::test
