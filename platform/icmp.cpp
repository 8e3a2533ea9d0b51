#include "icmp.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "tcpclient.h"

namespace vx {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr uint8_t kEchoReply = 0;
constexpr uint8_t kDestUnreachable = 3;
constexpr uint8_t kSourceQuenchType = 4;
constexpr uint8_t kEchoRequest = 8;
constexpr uint8_t kTimeExceeded = 11;
constexpr uint8_t kParameterProblemType = 12;
constexpr size_t kIcmpHeaderSize = 8;
constexpr size_t kMinIpHeaderSize = 20;
constexpr size_t kTokenSize = 8;
// Raw ICMP sockets can drop message types in the kernel (linux/icmp.h, whose other contents
// clash with the C library's network headers).
constexpr int kSolRaw = 255;
constexpr int kIcmpFilter = 1;

uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

uint32_t GetAddress(const uint8_t* p) {
  uint32_t v = 0;
  std::memcpy(&v, p, sizeof v);
  return v;
}

bool IsErrorType(uint8_t type) {
  return type == kDestUnreachable || type == kSourceQuenchType || type == kTimeExceeded ||
         type == kParameterProblemType;
}

// Length of the IPv4 header of an ICMP packet at the start of `p`; 0 when there is none.
size_t IcmpIpHeaderSize(std::span<const uint8_t> p) {
  if (p.size() < kMinIpHeaderSize || (p[0] >> 4) != 4 || p[9] != IPPROTO_ICMP) return 0;
  const size_t size = static_cast<size_t>(p[0] & 0x0f) * 4;
  return size >= kMinIpHeaderSize && size <= p.size() ? size : 0;
}

// An error message quotes the first bytes of the request it answers, from its ICMP header on.
bool QuotesOurRequest(std::span<const uint8_t> icmp, const IcmpEchoKey& key) {
  if (icmp.size() < kIcmpHeaderSize || icmp[0] != kEchoRequest || icmp[1] != 0) return false;
  if (key.match_identifier && Get16(&icmp[4]) != key.identifier) return false;
  return Get16(&icmp[6]) == key.sequence;
}

struct RequestIds {
  uint16_t identifier;
  uint16_t sequence;
  uint64_t token;
};

uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// Every process on the machine and every thread in ours pings at once, and a raw socket sees
// all their replies: the identifier mixes the process, the thread and a counter, and the
// counter alone keeps sequences apart within the process.
RequestIds NextRequestIds() {
  // Seeded from the clock so that a restarted service does not reuse its sequences at once.
  static std::atomic<uint32_t> counter{static_cast<uint32_t>(
      Mix(static_cast<uint64_t>(SteadyClock::now().time_since_epoch().count())))};
  const uint32_t n = counter.fetch_add(1, std::memory_order_relaxed);
  const uint64_t thread = std::hash<std::thread::id>{}(std::this_thread::get_id());
  const uint64_t h = Mix(thread ^ (static_cast<uint64_t>(::getpid()) << 32) ^ Mix(n));
  return {static_cast<uint16_t>(h ^ (h >> 16) ^ (h >> 32) ^ (h >> 48)), static_cast<uint16_t>(n),
          Mix(h)};
}

std::string Dotted(uint32_t address) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = address;
  ::inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

IcmpStatus StatusForSendError(int err) {
  switch (err) {
    case ENETUNREACH:
      return IcmpStatus::kDestNetUnreachable;
    case EHOSTUNREACH:
      return IcmpStatus::kDestHostUnreachable;
    case EMSGSIZE:
      return IcmpStatus::kPacketTooBig;
    default:
      return IcmpStatus::kGeneralFailure;
  }
}

IcmpEchoResult Finish(IcmpEchoResult r, IcmpStatus status) {
  r.status = status;
  r.status_text = IcmpStatusText(status);
  r.success = status == IcmpStatus::kSuccess;
  return r;
}

// The unprivileged kind where the system allows it, otherwise a raw socket (root).
SocketFd OpenIcmpSocket(bool* datagram, int* err) {
  SocketFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP));
  *datagram = fd.valid();
  if (!fd.valid()) {
    fd.Reset(::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP));
  }
  if (!fd.valid()) *err = errno;
  return fd;
}

// Errors a datagram socket has queued for its one request.
IcmpPacketVerdict ReadQueuedError(int fd, const IcmpEchoKey& key, std::string* offender) {
  IcmpPacketVerdict found;
  for (;;) {
    uint8_t data[576];
    alignas(cmsghdr) char control[512];
    iovec iov{data, sizeof data};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (n < 0) break;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR ||
          c->cmsg_len < CMSG_LEN(sizeof(sock_extended_err))) {
        continue;
      }
      sock_extended_err ee{};
      std::memcpy(&ee, CMSG_DATA(c), sizeof ee);
      IcmpPacketVerdict v;
      if (ee.ee_origin == SO_EE_ORIGIN_ICMP) {
        v = ClassifyIcmpQueuedError(ee.ee_type, ee.ee_code,
                                    {data, std::min(static_cast<size_t>(n), sizeof data)}, key);
      } else if (ee.ee_origin == SO_EE_ORIGIN_LOCAL) {
        // Raised by our own stack for the only request this socket ever sent.
        v.kind = IcmpPacketKind::kError;
        v.status = StatusForSendError(static_cast<int>(ee.ee_errno));
      }
      if (v.kind == IcmpPacketKind::kForeign) continue;
      if (c->cmsg_len >= CMSG_LEN(sizeof ee + sizeof(sockaddr_in))) {
        sockaddr_in from{};
        std::memcpy(&from, CMSG_DATA(c) + sizeof ee, sizeof from);
        if (from.sin_family == AF_INET) *offender = Dotted(from.sin_addr.s_addr);
      }
      found = v;
    }
  }
  // The same error also sits in the socket's pending error; take it so poll stops reporting it.
  int pending = 0;
  socklen_t len = sizeof pending;
  ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &len);
  return found;
}

}  // namespace

const char* IcmpStatusText(IcmpStatus status) {
  switch (status) {
    case IcmpStatus::kSuccess:
      return "Success";
    case IcmpStatus::kTimedOut:
      return "Request timed out";
    case IcmpStatus::kDestNetUnreachable:
      return "Destination net unreachable";
    case IcmpStatus::kDestHostUnreachable:
      return "Destination host unreachable";
    case IcmpStatus::kDestProtocolUnreachable:
      return "Destination protocol unreachable";
    case IcmpStatus::kDestPortUnreachable:
      return "Destination port unreachable";
    case IcmpStatus::kPacketTooBig:
      return "Packet too big";
    case IcmpStatus::kBadRoute:
      return "Bad route";
    case IcmpStatus::kDestProhibited:
      return "Communication administratively prohibited";
    case IcmpStatus::kSourceQuench:
      return "Source quench";
    case IcmpStatus::kTtlExpiredTransit:
      return "TTL expired in transit";
    case IcmpStatus::kTtlExpiredReassembly:
      return "TTL expired during reassembly";
    case IcmpStatus::kParameterProblem:
      return "Parameter problem";
    case IcmpStatus::kUnknownHost:
      return "Unknown host";
    case IcmpStatus::kGeneralFailure:
      return "General failure";
  }
  return "General failure";
}

IcmpStatus IcmpStatusForError(uint8_t type, uint8_t code) {
  switch (type) {
    case kDestUnreachable:
      switch (code) {
        case 0:   // net
        case 6:   // net unknown
        case 11:  // net for the type of service
          return IcmpStatus::kDestNetUnreachable;
        case 2:
          return IcmpStatus::kDestProtocolUnreachable;
        case 3:
          return IcmpStatus::kDestPortUnreachable;
        case 4:  // fragmentation needed but forbidden
          return IcmpStatus::kPacketTooBig;
        case 5:  // source route failed
          return IcmpStatus::kBadRoute;
        case 9:
        case 10:
        case 13:
        case 14:
        case 15:
          return IcmpStatus::kDestProhibited;
        default:  // host, host unknown, host isolated, host for the type of service, new codes
          return IcmpStatus::kDestHostUnreachable;
      }
    case kSourceQuenchType:
      return IcmpStatus::kSourceQuench;
    case kTimeExceeded:
      return code == 1 ? IcmpStatus::kTtlExpiredReassembly : IcmpStatus::kTtlExpiredTransit;
    case kParameterProblemType:
      return IcmpStatus::kParameterProblem;
    default:
      return IcmpStatus::kGeneralFailure;
  }
}

uint16_t InternetChecksum(std::span<const uint8_t> bytes) {
  uint32_t sum = 0;
  size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) sum += Get16(&bytes[i]);
  if (i < bytes.size()) sum += static_cast<uint32_t>(bytes[i]) << 8;
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

IcmpPacketVerdict ClassifyIcmpPacket(std::span<const uint8_t> packet, bool with_ip_header,
                                     const IcmpEchoKey& key) {
  IcmpPacketVerdict v;
  std::span<const uint8_t> icmp = packet;
  uint32_t source = 0;
  if (with_ip_header) {
    const size_t ip = IcmpIpHeaderSize(packet);
    if (ip == 0) return v;
    source = GetAddress(&packet[12]);
    icmp = packet.subspan(ip);
    // Raw sockets pass on damaged packets too; the datagram kind has checked already.
    if (icmp.size() < kIcmpHeaderSize || InternetChecksum(icmp) != 0) return v;
  }
  if (icmp.size() < kIcmpHeaderSize) return v;
  const uint8_t type = icmp[0];
  if (type == kEchoReply) {
    if (icmp[1] != 0 || Get16(&icmp[6]) != key.sequence) return v;
    if (key.match_identifier && Get16(&icmp[4]) != key.identifier) return v;
    const std::span<const uint8_t> data = icmp.subspan(kIcmpHeaderSize);
    if (data.size() >= key.token.size() &&
        !std::equal(key.token.begin(), key.token.end(), data.begin())) {
      return v;
    }
    v.kind = IcmpPacketKind::kEchoReply;
    v.status = IcmpStatus::kSuccess;
    v.data_size = data.size();
    v.source = source;
    return v;
  }
  if (!IsErrorType(type)) return v;
  // An error quotes the IP header of our request and the start of its ICMP message.
  const std::span<const uint8_t> quoted = icmp.subspan(kIcmpHeaderSize);
  const size_t quoted_ip = IcmpIpHeaderSize(quoted);
  if (quoted_ip == 0 || GetAddress(&quoted[16]) != key.target) return v;
  if (!QuotesOurRequest(quoted.subspan(quoted_ip), key)) return v;
  v.kind = IcmpPacketKind::kError;
  v.status = IcmpStatusForError(type, icmp[1]);
  v.source = source;
  return v;
}

IcmpPacketVerdict ClassifyIcmpQueuedError(uint8_t type, uint8_t code,
                                          std::span<const uint8_t> quoted, const IcmpEchoKey& key) {
  IcmpPacketVerdict v;
  if (!IsErrorType(type) || !QuotesOurRequest(quoted, key)) return v;
  v.kind = IcmpPacketKind::kError;
  v.status = IcmpStatusForError(type, code);
  return v;
}

IcmpEchoResult IcmpEcho(std::string_view host, int timeout_ms, const IcmpEchoOptions& options) {
  IcmpEchoResult r;
  bool datagram = false;
  int err = 0;
  SocketFd fd = OpenIcmpSocket(&datagram, &err);
  if (!fd.valid()) {
    r.setup = Status::FromErrno("ICMP socket", err);
    return Finish(std::move(r), IcmpStatus::kGeneralFailure);
  }
  r.datagram_socket = datagram;

  std::vector<uint32_t> addresses;
  if (!ResolveIPv4(host, &addresses).ok()) return Finish(std::move(r), IcmpStatus::kUnknownHost);
  const uint32_t target = addresses.front();

  const int ttl = options.ttl;
  if (::setsockopt(fd.get(), IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0) {
    return Finish(std::move(r), IcmpStatus::kGeneralFailure);
  }
  if (datagram) {
    const int on = 1;
    ::setsockopt(fd.get(), IPPROTO_IP, IP_RECVERR, &on, sizeof on);
  } else {
    // Every ICMP packet of the machine reaches a raw socket; let the kernel drop the kinds
    // that can never answer an echo request (echo requests above all, loopback's own too).
    const uint32_t keep = 1u << kEchoReply | 1u << kDestUnreachable | 1u << kSourceQuenchType |
                          1u << kTimeExceeded | 1u << kParameterProblemType;
    const uint32_t drop = ~keep;
    ::setsockopt(fd.get(), kSolRaw, kIcmpFilter, &drop, sizeof drop);
  }

  const RequestIds ids = NextRequestIds();
  std::vector<uint8_t> request(kIcmpHeaderSize + options.payload_size);
  request[0] = kEchoRequest;
  Put16(&request[4], ids.identifier);
  Put16(&request[6], ids.sequence);
  for (size_t i = 0; i < options.payload_size; ++i) {
    request[kIcmpHeaderSize + i] =
        i < kTokenSize ? static_cast<uint8_t>(ids.token >> (8 * i)) : static_cast<uint8_t>(i);
  }
  Put16(&request[2], InternetChecksum(request));

  IcmpEchoKey key;
  key.identifier = ids.identifier;
  key.match_identifier = !datagram;
  key.sequence = ids.sequence;
  key.target = target;
  key.token = std::span<const uint8_t>(request).subspan(kIcmpHeaderSize,
                                                        std::min(kTokenSize, options.payload_size));

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = target;
  const auto sent = SteadyClock::now();
  const auto deadline = sent + std::chrono::milliseconds(std::max(timeout_ms, 0));
  if (::sendto(fd.get(), request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof to) < 0) {
    return Finish(std::move(r), StatusForSendError(errno));
  }

  std::vector<uint8_t> buf(65536);
  for (;;) {
    const auto left = deadline - SteadyClock::now();
    if (left <= SteadyClock::duration::zero()) return Finish(std::move(r), IcmpStatus::kTimedOut);
    pollfd p{fd.get(), POLLIN, 0};
    const int n =
        ::poll(&p, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
    if (n < 0 && errno != EINTR) return Finish(std::move(r), IcmpStatus::kGeneralFailure);
    if (n <= 0) continue;

    if (datagram && (p.revents & POLLERR) != 0) {
      const IcmpPacketVerdict v = ReadQueuedError(fd.get(), key, &r.reply_from);
      if (v.kind == IcmpPacketKind::kError) return Finish(std::move(r), v.status);
    }
    // Drain everything queued: a reply may sit behind packets meant for others.
    for (;;) {
      sockaddr_in from{};
      socklen_t from_len = sizeof from;
      const ssize_t got = ::recvfrom(fd.get(), buf.data(), buf.size(), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &from_len);
      if (got < 0) {
        if (errno == EINTR) continue;
        break;  // nothing more, or a pending error the error queue reports
      }
      const auto arrived = SteadyClock::now();
      const IcmpPacketVerdict v =
          ClassifyIcmpPacket({buf.data(), static_cast<size_t>(got)}, !datagram, key);
      if (v.kind == IcmpPacketKind::kForeign) continue;
      r.reply_from = Dotted(datagram ? from.sin_addr.s_addr : v.source);
      if (v.kind == IcmpPacketKind::kError) return Finish(std::move(r), v.status);
      r.round_trip_ms = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(arrived - sent).count());
      r.data_size = v.data_size;
      return Finish(std::move(r), IcmpStatus::kSuccess);
    }
  }
}

}  // namespace vx
