// One ICMP echo to an IPv4 host within a time limit: travel time, reply data size and a status
// in English words, for the ping sensor and its debug line. Each call opens its own socket, so
// any number of threads may ping at once; every thread sees only the answer to its own request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "status.h"

namespace vx {

enum class IcmpStatus {
  kSuccess,
  kTimedOut,
  kDestNetUnreachable,
  kDestHostUnreachable,
  kDestProtocolUnreachable,
  kDestPortUnreachable,
  kPacketTooBig,
  kBadRoute,
  kDestProhibited,
  kSourceQuench,
  kTtlExpiredTransit,
  kTtlExpiredReassembly,
  kParameterProblem,
  kUnknownHost,
  kGeneralFailure,
};

// "Success", "Request timed out", "Destination host unreachable", "TTL expired in transit", ...
const char* IcmpStatusText(IcmpStatus status);

// The status an ICMP error message of this type and code stands for; kGeneralFailure for types
// that say nothing about our request.
IcmpStatus IcmpStatusForError(uint8_t type, uint8_t code);

struct IcmpEchoOptions {
  size_t payload_size = 56;
  int ttl = 64;
};

struct IcmpEchoResult {
  bool success = false;  // an echo reply came
  IcmpStatus status = IcmpStatus::kGeneralFailure;
  std::string status_text = IcmpStatusText(IcmpStatus::kGeneralFailure);
  int round_trip_ms = -1;        // from sending to the reply, whole ms; -1 without a reply
  size_t data_size = 0;          // data bytes the reply carried
  std::string reply_from;        // dotted address of whoever answered (a router for its errors)
  bool datagram_socket = false;  // the unprivileged kind was used, not a raw socket
  // Not ok when no ICMP socket could be opened at all: the facility itself is missing, which
  // the caller may treat differently from an unreachable host.
  Status setup;
};

// A dotted IPv4 address is used as it is; anything else is resolved (IPv4 only). The time
// limit covers the whole wait, however many other ICMP packets arrive meanwhile; a negative
// limit counts as 0. Name resolution is not covered by it.
IcmpEchoResult IcmpEcho(std::string_view host, int timeout_ms, const IcmpEchoOptions& options = {});

// --- Reading received packets (public so it can be tested and fuzzed on its own) -------------

// What identifies our request in whatever a socket hands us.
struct IcmpEchoKey {
  uint16_t identifier = 0;
  // Datagram sockets put their own identifier into the request, so only the sequence can tell.
  bool match_identifier = true;
  uint16_t sequence = 0;
  uint32_t target = 0;  // network byte order; errors must quote a request to this address
  // The first payload bytes we sent; a reply carrying at least as many must echo them.
  std::span<const uint8_t> token;
};

enum class IcmpPacketKind { kForeign, kEchoReply, kError };

struct IcmpPacketVerdict {
  IcmpPacketKind kind = IcmpPacketKind::kForeign;
  IcmpStatus status = IcmpStatus::kGeneralFailure;  // kSuccess for a reply
  size_t data_size = 0;                             // data bytes of a reply
  uint32_t source = 0;                              // sender, network order; raw packets only
};

// One packet as a raw socket (IP header first) or a datagram socket (ICMP header first) reads
// it. Anything that is not an answer to the request of `key` is kForeign, whatever its bytes.
IcmpPacketVerdict ClassifyIcmpPacket(std::span<const uint8_t> packet, bool with_ip_header,
                                     const IcmpEchoKey& key);

// An error a datagram socket reports on its error queue: the ICMP type and code, and the bytes
// the kernel quotes from our request, starting at its ICMP header.
IcmpPacketVerdict ClassifyIcmpQueuedError(uint8_t type, uint8_t code,
                                          std::span<const uint8_t> quoted, const IcmpEchoKey& key);

// The Internet checksum (RFC 1071) over `bytes`.
uint16_t InternetChecksum(std::span<const uint8_t> bytes);

}  // namespace vx
