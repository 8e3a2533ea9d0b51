// The reader of received ICMP packets: whatever arrives on a socket must be read within its
// bounds, and anything it accepts must really be about our request. Besides, a well-formed
// reply and a well-formed error built around the same request must always be accepted.
// Input: flags, identifier, sequence, target, token length, token, then the packet.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/icmp.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads two bytes in network (big-endian) order, high byte first.
uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// The checksum covers the whole ICMP message including its own field, so the field is zeroed
// before summing and then overwritten high byte first.
void SetChecksum(Bytes& icmp) {
  icmp[2] = icmp[3] = 0;
  const uint16_t sum = vx::InternetChecksum(icmp);
  icmp[2] = static_cast<uint8_t>(sum >> 8);
  icmp[3] = static_cast<uint8_t>(sum);
}

// Builds the 8-byte echo-style header (type, code, checksum, identifier, sequence) with the data
// after it and a valid checksum.
Bytes Icmp(uint8_t type, uint8_t code, uint16_t id, uint16_t seq, std::span<const uint8_t> data) {
  Bytes b = {type,
             code,
             0,
             0,
             static_cast<uint8_t>(id >> 8),
             static_cast<uint8_t>(id),
             static_cast<uint8_t>(seq >> 8),
             static_cast<uint8_t>(seq)};
  b.insert(b.end(), data.begin(), data.end());
  SetChecksum(b);
  return b;
}

// Prepends a bare 20-byte IPv4 header: 0x45 is version 4 with five 4-byte words, and the protocol
// byte is 1 for ICMP. Total length and header checksum stay zero. The addresses are copied in host
// memory order.
Bytes WithIp(uint32_t from, uint32_t to, const Bytes& icmp) {
  Bytes b = {0x45, 0, 0, 0, 0, 0, 0, 0, 64, 1, 0, 0};
  b.insert(b.end(), reinterpret_cast<const uint8_t*>(&from),
           reinterpret_cast<const uint8_t*>(&from) + 4);
  b.insert(b.end(), reinterpret_cast<const uint8_t*>(&to),
           reinterpret_cast<const uint8_t*>(&to) + 4);
  b.insert(b.end(), icmp.begin(), icmp.end());
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The header is 1 flag byte + 2 identifier + 2 sequence + 4 target + 1 token length = 10.
  constexpr size_t kHead = 10;
  if (size < kHead) return 0;
  // Flag bit 0 selects an IP header, bit 1 identifier matching, and bit 2 checksum repair. Bits 3
  // to 5 give the error code and bits 6 and 7 the error type.
  const uint8_t flags = data[0];
  vx::IcmpEchoKey key;
  key.identifier = Get16(data + 1);
  key.sequence = Get16(data + 3);
  key.match_identifier = (flags & 2) != 0;
  key.target = static_cast<uint32_t>(data[5]) | static_cast<uint32_t>(data[6]) << 8 |
               static_cast<uint32_t>(data[7]) << 16 | static_cast<uint32_t>(data[8]) << 24;
  // The token length is 0 to 8 bytes.
  const size_t token_size = data[9] % 9;
  if (size < kHead + token_size) return 0;
  key.token = std::span<const uint8_t>(data + kHead, token_size);
  Bytes packet(data + kHead + token_size, data + size);
  const bool with_ip = (flags & 1) != 0;
  // Let the fuzzer past the checksum of raw packets now and then.
  if (with_ip && (flags & 4) != 0 && packet.size() >= 28 && (packet[0] & 0x0f) == 5) {
    // With a 5-word IP header the ICMP part starts at byte 20. The check for 28 bytes guarantees a
    // full 8-byte ICMP header.
    Bytes icmp(packet.begin() + 20, packet.end());
    SetChecksum(icmp);
    std::copy(icmp.begin(), icmp.end(), packet.begin() + 20);
  }

  const vx::IcmpPacketVerdict v = vx::ClassifyIcmpPacket(packet, with_ip, key);
  if (v.kind == vx::IcmpPacketKind::kEchoReply) {
    // The header length is the low nibble times four, e.g. 0x45 gives 20.
    const size_t at = with_ip ? static_cast<size_t>(packet[0] & 0x0f) * 4 : 0;
    if (packet[at] != 0 || Get16(&packet[at + 6]) != key.sequence) std::abort();
    if (key.match_identifier && Get16(&packet[at + 4]) != key.identifier) std::abort();
    // The reported data size excludes the 8-byte ICMP header.
    if (v.data_size != packet.size() - at - 8 || v.status != vx::IcmpStatus::kSuccess) std::abort();
  } else if (v.kind == vx::IcmpPacketKind::kError) {
    // An accepted error must carry a failure status and no data.
    if (v.status == vx::IcmpStatus::kSuccess || v.data_size != 0) std::abort();
  }
  if (packet.size() >= 8) {
    // The queued-error path gets type and code apart from the rest. It may never report a reply,
    // and an error it accepts must hold our sequence.
    const vx::IcmpPacketVerdict q = vx::ClassifyIcmpQueuedError(
        packet[0], packet[1], std::span<const uint8_t>(packet).subspan(2), key);
    if (q.kind == vx::IcmpPacketKind::kEchoReply) std::abort();
    if (q.kind == vx::IcmpPacketKind::kError && Get16(&packet[2 + 6]) != key.sequence) std::abort();
  }

  // Our own answers, built around the fuzzer's bytes as payload: always accepted.
  Bytes payload(key.token.begin(), key.token.end());
  // The payload is the token plus at most 64 packet bytes. The reply must be accepted with and
  // without an IP header and report exactly that size.
  payload.insert(payload.end(), packet.begin(),
                 packet.begin() + std::min<size_t>(packet.size(), 64));
  const Bytes reply = Icmp(0, 0, key.identifier, key.sequence, payload);
  for (bool ip : {false, true}) {
    const vx::IcmpPacketVerdict r =
        vx::ClassifyIcmpPacket(ip ? WithIp(key.target, 0x0100007f, reply) : reply, ip, key);
    if (r.kind != vx::IcmpPacketKind::kEchoReply || r.data_size != payload.size()) std::abort();
  }
  static constexpr uint8_t kErrorTypes[] = {3, 4, 11, 12};
  // `flags >> 6` is 0 to 3, so it always indexes one of the four error types.
  const uint8_t type = kErrorTypes[flags >> 6];
  const uint8_t code = static_cast<uint8_t>(flags >> 3 & 7);
  // The error quotes our own echo request (type 8) sent to the target. Its status must be the one
  // `IcmpStatusForError` gives for that type and code.
  const Bytes quoted = WithIp(0x0100007f, key.target, Icmp(8, 0, key.identifier, key.sequence, {}));
  const vx::IcmpPacketVerdict e = vx::ClassifyIcmpPacket(
      WithIp(0x0200007f, 0x0100007f, Icmp(type, code, 0, 0, quoted)), true, key);
  if (e.kind != vx::IcmpPacketKind::kError || e.status != vx::IcmpStatusForError(type, code)) {
    std::abort();
  }
  return 0;
}
