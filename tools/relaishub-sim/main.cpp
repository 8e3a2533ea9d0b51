// relaishub-sim: a small relay service for tests and demonstrations. One request line per
// connection, one answer line, then the connection is closed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "platform/fileio.h"
#include "platform/textutil.h"
#include "shared/usbio.h"
#include "tools/relaishub-sim/relaishub_sim.h"

namespace {

constexpr const char* kUsage =
    "usage: relaishub-sim [--port N] [--bind ADDR] [--password P] [--state FILE]\n"
    "                     [--ready-file F] [--delay-ms N | --no-answer]\n"
    "\n"
    "  --port N        TCP port (default 1112); 0 lets the system choose, and the chosen\n"
    "                  port is printed as \"port N\"\n"
    "  --bind ADDR     IPv4 address to listen on (default 127.0.0.1)\n"
    "  --password P    the password every request must carry (UTF-8; default empty)\n"
    "  --state FILE    the boards' values (default: none, no board connected)\n"
    "  --ready-file F  written with the port number once requests are accepted\n"
    "  --delay-ms N    wait N milliseconds after a request before answering it, like a\n"
    "                  service on a slow or busy machine\n"
    "  --no-answer     read each request and never answer it; the connection stays open\n"
    "                  until the client gives up and closes it\n"
    "\n";

// A request line may be up to 8 MiB, each wait on a socket lasts at most 10 s, and at most 64
// connections are served at once.
constexpr size_t kMaxRequestLine = 8u * 1024u * 1024u;
constexpr int kConnectionLimitMs = 10000;
constexpr int kMaxConnections = 64;

struct Options {
  int port = vx::kRelaisHubDefaultPort;
  std::string bind = "127.0.0.1";
  // Converted from the UTF-8 argument by ParseArgs.
  std::string password;  // CP1252
  std::string state_file;
  std::string ready_file;
  int delay_ms = 0;
  bool no_answer = false;
};

// Holds the connection without a word until the client closes it (or sends too much).
void Schweigen(int fd) {
  // Reads and discards whatever arrives. It returns on a poll error, end of stream or a receive
  // error, or once more than kMaxRequestLine bytes have come in; poll with -1 waits without a time
  // limit.
  char buf[4096];
  size_t total = 0;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    total += static_cast<size_t>(n);
    if (total > kMaxRequestLine) return;
  }
}

std::mutex g_state_lock;  // one request at a time reads, changes and writes the state file
// Incremented by the accept loop before a thread starts and decremented by Serve when it ends.
std::atomic<int> g_connections{0};

// The whole exchange with one client; nothing escapes the thread.
void Serve(int fd, const Options& options) {
  try {
    std::string line;
    bool complete = false;
    char buf[65536];
    // Reads until the first CR or LF; bytes after it in the same chunk are dropped. The length is
    // checked before each read, so the line can pass the limit by up to one buffer, and the size
    // check below then refuses to answer.
    while (!complete && line.size() <= kMaxRequestLine) {
      pollfd p{fd, POLLIN, 0};
      // 10 s of silence, end of stream or an error ends the request unanswered.
      if (::poll(&p, 1, kConnectionLimitMs) <= 0) break;
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      const std::string_view got(buf, static_cast<size_t>(n));
      const size_t end = got.find_first_of("\r\n");
      line.append(got.substr(0, end));
      complete = end != std::string_view::npos;
    }
    // --no-answer applies only to a complete line; an incomplete one is closed at once.
    if (complete && options.no_answer) {
      Schweigen(fd);
    } else if (complete && line.size() <= kMaxRequestLine) {
      // Outside the state lock: a slow answer to one client holds up nobody else.
      if (options.delay_ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(options.delay_ms));
      std::string answer;
      {
        // The state file is read fresh for each request and written back only when the request
        // changed it, all under one lock, so concurrent requests cannot lose each other's changes.
        std::lock_guard<std::mutex> lock(g_state_lock);
        std::string text;
        if (!options.state_file.empty()) (void)vx::ReadWholeFile(options.state_file, &text);
        vx::sim::SimState state = vx::sim::SimState::Parse(text);
        answer = vx::sim::HandleRequestLine(line, options.password, state);
        if (state.changed() && !options.state_file.empty()) {
          const vx::Status s = vx::WriteFileAtomic(options.state_file, state.Serialize());
          // A failed write is reported, but the answer is still sent.
          if (!s.ok()) std::fprintf(stderr, "relaishub-sim: %s\n", s.ToString().c_str());
        }
      }
      // An empty answer sends nothing, and the connection is just closed.
      if (!answer.empty()) {
        answer += "\r\n";
        std::string_view rest = answer;
        while (!rest.empty()) {
          pollfd p{fd, POLLOUT, 0};
          if (::poll(&p, 1, kConnectionLimitMs) <= 0) break;
          // MSG_NOSIGNAL makes a vanished client produce an error return instead of a SIGPIPE that
          // would end the process.
          const ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
          if (n <= 0) break;
          rest.remove_prefix(static_cast<size_t>(n));
        }
      }
    }
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "relaishub-sim: %s\n", ex.what());
  } catch (...) {
    std::fprintf(stderr, "relaishub-sim: unknown error\n");
  }
  ::close(fd);
  // Every path, including exceptions, closes the socket and frees the connection slot.
  --g_connections;
}

// --help returns at once and ignores the rest of the arguments. Every option except --no-answer
// takes a value, and a later repeat overrides an earlier one. A missing value, an unknown option,
// a port outside 0..65535 or a negative delay gives nullopt, which main turns into usage and exit
// 2.
std::optional<Options> ParseArgs(int argc, char** argv, bool& help) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      help = true;
      return o;
    }
    if (a == "--no-answer") {
      o.no_answer = true;
      continue;
    }
    if (i + 1 >= argc) return std::nullopt;
    const std::string v = argv[++i];
    if (a == "--port") {
      const std::optional<int32_t> p = vx::TryParseInt32(v);
      if (!p || *p < 0 || *p > 65535) return std::nullopt;
      o.port = *p;
    } else if (a == "--bind") {
      o.bind = v;
    } else if (a == "--password") {
      o.password = vx::Utf8ToCp1252(v);
    } else if (a == "--state") {
      o.state_file = v;
    } else if (a == "--ready-file") {
      o.ready_file = v;
    } else if (a == "--delay-ms") {
      const std::optional<int32_t> d = vx::TryParseInt32(v);
      if (!d || *d < 0) return std::nullopt;
      o.delay_ms = *d;
    } else {
      return std::nullopt;
    }
  }
  return o;
}

int Run(const Options& options) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) {
    std::perror("relaishub-sim: socket");
    return 1;
  }
  const int one = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(options.port));
  if (::inet_pton(AF_INET, options.bind.c_str(), &addr.sin_addr) != 1) {
    std::fprintf(stderr, "relaishub-sim: not an IPv4 address: %s\n", options.bind.c_str());
    return 2;
  }
  socklen_t len = sizeof addr;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener, 64) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::perror("relaishub-sim: listen");
    return 1;
  }
  const int port = ntohs(addr.sin_port);
  if (options.port == 0) {
    std::printf("port %d\n", port);
    // The flush lets a parent reading the pipe see the port without waiting for the buffer to
    // fill.
    std::fflush(stdout);
  }
  if (!options.ready_file.empty()) {
    // Written only after listen succeeds, so whoever sees the file can connect. The atomic write
    // means a reader never sees half of it.
    const vx::Status s = vx::WriteFileAtomic(options.ready_file, std::to_string(port) + "\n");
    if (!s.ok()) {
      std::fprintf(stderr, "relaishub-sim: %s\n", s.ToString().c_str());
      return 1;
    }
  }
  for (;;) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // These errors are retried. With descriptors exhausted, it sleeps 10 ms so the loop does not
      // spin.
      if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) {
        if (errno == EMFILE || errno == ENFILE) ::usleep(10000);
        continue;
      }
      std::perror("relaishub-sim: accept");
      return 1;
    }
    // Beyond the limit, new connections are closed without a word.
    if (g_connections.load() >= kMaxConnections) {
      ::close(fd);
      continue;
    }
    ++g_connections;
    try {
      std::thread(Serve, fd, options).detach();  // each thread owns a copy
    } catch (...) {
      ::close(fd);
      // If the thread cannot be created, the socket is closed and the slot is given back.
      --g_connections;
    }
  }
}

}  // namespace

// --help prints usage and the state file format to stdout and exits 0. Bad arguments print usage
// to stderr and exit 2. Run returns only on a setup or accept failure, with 2 for an address that
// is not IPv4 and 1 otherwise.
int main(int argc, char** argv) {
  try {
    bool help = false;
    const std::optional<Options> options = ParseArgs(argc, argv, help);
    if (help) {
      std::fputs(kUsage, stdout);
      std::fputs(vx::sim::kStateFormat, stdout);
      return 0;
    }
    if (!options) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    return Run(*options);
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "relaishub-sim: %s\n", ex.what());
    return 1;
  }
}
