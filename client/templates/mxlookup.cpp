/*
 * Asks a DNS server for a domain's MX records through c-ares, driving the resolver by hand with
 * poll instead of letting it block. LookupMx initialises the library once per process and builds a
 * Channel with one try and the caller's timeout. It may point that channel at a server named in
 * the environment, then starts one query whose callback OnAnswer fills an Answer. The loop then
 * polls the channel's sockets and hands their readiness back to c-ares until the callback has
 * fired or the overall deadline has passed.
 */
#include "client/templates/mxlookup.h"

#include <ares.h>
#include <arpa/nameser.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>

#include "client/templates/vorlagelogik.h"

namespace vx::client {
namespace {

// Written only by OnAnswer. done ends the wait loop in LookupMx, and status reads as a timeout
// until the callback replaces it.
struct Answer {
  bool done = false;
  int status = ARES_ETIMEOUT;
  std::vector<MxRecord> records;
};

void OnAnswer(void* arg, int status, int /*timeouts*/, unsigned char* abuf, int alen) {
  auto* answer = static_cast<Answer*>(arg);
  answer->done = true;
  answer->status = status;
  if (status != ARES_SUCCESS) return;
  ares_mx_reply* mx = nullptr;
  // A transport success can still fail here when the answer cannot be parsed as MX records; that
  // parse status then replaces ARES_SUCCESS.
  answer->status = ares_parse_mx_reply(abuf, alen, &mx);
  if (answer->status != ARES_SUCCESS) return;
  // Records are copied in the order of the parsed list, and a missing host becomes an empty
  // string.
  for (ares_mx_reply* r = mx; r != nullptr; r = r->next) {
    answer->records.push_back(MxRecord{r->priority, r->host != nullptr ? r->host : ""});
  }
  ares_free_data(mx);
}

Status AresError(int code) {
  return Status::IOError(ares_strerror(code));
}

class Channel {
 public:
  ~Channel() {
    if (channel_ != nullptr) ares_destroy(channel_);
  }
  // One try with a millisecond timeout, so the resolver gives up after about timeout_ms instead of
  // retrying.
  int Init(int timeout_ms) {
    ares_options options{};
    options.timeout = timeout_ms;
    options.tries = 1;
    return ares_init_options(&channel_, &options, ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES);
  }
  ares_channel get() const { return channel_; }

 private:
  ares_channel channel_ = nullptr;
};

}  // namespace

Status LookupMx(const std::string& domain, int timeout_ms, std::vector<MxRecord>* out) {
  // Cleared first so that out stays empty on every failure return.
  out->clear();
  static std::once_flag init_once;
  static int init_status = ARES_SUCCESS;
  std::call_once(init_once, [] { init_status = ares_library_init(ARES_LIB_INIT_ALL); });
  if (init_status != ARES_SUCCESS) return AresError(init_status);

  // Lives longer than the channel, whose end still reports to it.
  Answer answer;
  Channel channel;
  if (int rc = channel.Init(timeout_ms); rc != ARES_SUCCESS) return AresError(rc);
  if (const char* server = std::getenv("VIGILANTIX_DNS_SERVER");
      server != nullptr && *server != '\0') {
    DnsServer parsed;
    Status s = ParseDnsServer(server, &parsed);
    if (!s.ok()) return s;
    const std::string csv = (parsed.ipv6 ? "[" + parsed.address + "]" : parsed.address) + ":" +
                            std::to_string(parsed.port);
    if (int rc = ares_set_servers_ports_csv(channel.get(), csv.c_str()); rc != ARES_SUCCESS) {
      return AresError(rc);
    }
  }

  ares_query(channel.get(), domain.c_str(), ns_c_in, ns_t_mx, OnAnswer, &answer);
  // The resolver's own limit ends a silent server; this one also ends a server that keeps
  // the exchange going (a truncated answer retried over TCP that never completes).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!answer.done) {
    ares_socket_t socks[ARES_GETSOCK_MAXNUM];
    const int bits = ares_getsock(channel.get(), socks, ARES_GETSOCK_MAXNUM);
    std::vector<pollfd> fds;
    for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
      short events = 0;
      if (ARES_GETSOCK_READABLE(bits, i)) events |= POLLIN;
      if (ARES_GETSOCK_WRITABLE(bits, i)) events |= POLLOUT;
      if (events != 0) fds.push_back(pollfd{socks[i], events, 0});
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) {
      ares_cancel(channel.get());  // calls OnAnswer with ARES_ECANCELLED
      return Status::IOError("no answer from the DNS server within " + std::to_string(timeout_ms) +
                             " ms");
    }
    // E.g. 1234 ms left gives {1 s, 234000 µs}. ares_timeout returns the smaller of this and the
    // resolver's own next timeout.
    timeval max{static_cast<time_t>(left / 1000), static_cast<suseconds_t>(left % 1000 * 1000)};
    timeval tv{};
    timeval* next = ares_timeout(channel.get(), &max, &tv);
    // Adding one makes up for the microseconds lost to integer division, so poll does not wake
    // just before the resolver's timeout is due and spin.
    const int wait_ms = static_cast<int>(next->tv_sec * 1000 + next->tv_usec / 1000) + 1;
    const int n = ::poll(fds.data(), fds.size(), wait_ms);
    // On EINTR no revents are set, and the loop simply polls again.
    if (n < 0 && errno != EINTR) return Status::IOError("poll failed");
    for (const pollfd& p : fds) {
      // Error and hang-up count as readable, so c-ares reads the socket and learns of the failure.
      const bool readable = (p.revents & (POLLIN | POLLERR | POLLHUP)) != 0;
      const bool writable = (p.revents & POLLOUT) != 0;
      if (readable || writable) {
        ares_process_fd(channel.get(), readable ? p.fd : ARES_SOCKET_BAD,
                        writable ? p.fd : ARES_SOCKET_BAD);
      }
    }
    // Lets the resolver notice its own time limits when nothing was ready.
    if (n == 0) ares_process_fd(channel.get(), ARES_SOCKET_BAD, ARES_SOCKET_BAD);
  }
  if (answer.status != ARES_SUCCESS) return AresError(answer.status);
  *out = std::move(answer.records);
  return Status::Ok();
}

}  // namespace vx::client
