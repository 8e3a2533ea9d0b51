/*
 * Packs command records into length-prefixed byte texts and gathers them into a batch that starts
 * with "A". It also turns a batch into a scrambled hex line and back. Scrambling puts one random
 * salt unit before the payload and prefixes the decimal checksum of salt plus payload and a
 * semicolon. It then XORs everything with the fixed wire key and a key derived from the total
 * length, and writes each 16-bit unit as four hex digits. Unscrambling undoes these steps in
 * reverse and gives an empty result on any mismatch.
 */
#include "usbio.h"

#include <mutex>
#include <random>

#include "platform/codepage.h"
#include "scramble.h"
#include "usbio_wire.h"

namespace vx {
namespace {

// Half-way cases go to the even neighbour, done in whole numbers so no length is ever off by
// one through floating point.
size_t RoundedQuotient(size_t n, size_t d) {
  size_t q = n / d;
  size_t twice_rest = 2 * (n % d);
  // Example: 14/4 gives q=3 with twice_rest 4 equal to d and q odd, so the result is 4; 10/4 gives
  // q=2, also a tie, but q is even, so it stays 2.
  if (twice_rest > d || (twice_rest == d && q % 2 == 1)) ++q;
  return q;
}

char16_t RandomClientUnit() {
  static std::mutex mu;
  // The generator is seeded once on first use and shared by all callers; the lock serializes draws
  // because the engine itself has no locking.
  static std::mt19937 gen{std::random_device{}()};
  std::lock_guard<std::mutex> lock(mu);
  return static_cast<char16_t>(std::uniform_int_distribution<int>(0, 65024)(gen));
}

std::u16string Widen(std::string_view ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

// Both passes are XOR, so the same call scrambles and unscrambles.
void XorKeys(std::u16string& units) {
  // The key comes from the whole count, checksum prefix included; XOR keeps the count, so the
  // receiver derives the same key from the line it got.
  const std::u16string length_key = Widen(UsbIoLengthKey(units.size()));
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] ^= static_cast<char16_t>(kUsbIoWireKey[i % kUsbIoWireKey.size()]);
    // Neither modulo can be zero: the wire key has 17 characters and a decimal number has at least
    // one digit.
    units[i] ^= length_key[i % length_key.size()];
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int32_t ReadInt32(std::string_view bytes, size_t pos) {
  uint32_t v = 0;
  // Little-endian: the byte at pos is the lowest; the caller must have checked that four bytes
  // remain.
  for (int b = 3; b >= 0; --b) v = (v << 8) | static_cast<unsigned char>(bytes[pos + b]);
  return static_cast<int32_t>(v);
}

}  // namespace

std::string UsbIoLengthKey(size_t units) {
  // Example for 20 units: 20/7 rounds to 3, 20/3 to 7, then 20 itself, then 20/8 ties at 2.5 and
  // goes to the even 2, giving "37202".
  return std::to_string(RoundedQuotient(units, kUsbIoLengthDivisor1)) +
         std::to_string(RoundedQuotient(units, kUsbIoLengthDivisor2)) + std::to_string(units) +
         std::to_string(RoundedQuotient(units, kUsbIoLengthDivisor3));
}

int32_t UsbIoChecksum(std::u16string_view units) {
  // Summing unsigned makes the wrap-around well defined.
  uint32_t sum = static_cast<uint32_t>(kUsbIoChecksumStart);
  for (char16_t u : units) sum += u;
  return static_cast<int32_t>(sum);
}

// --- Records and batches --------------------------------------------------------------------

void AppendUsbIoInt32(std::string& out, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (int b = 0; b < 4; ++b) out += static_cast<char>((v >> (8 * b)) & 0xFF);
}

void AppendUsbIoText(std::string& out, std::string_view text) {
  AppendUsbIoInt32(out, static_cast<int32_t>(text.size()));
  out.append(text);
}

std::optional<std::string_view> ReadUsbIoText(std::string_view bytes, size_t& pos) {
  // Checking pos first keeps the subtraction from wrapping; every rejection returns before pos
  // moves.
  if (pos > bytes.size() || bytes.size() - pos < 4) return std::nullopt;
  const int32_t n = ReadInt32(bytes, pos);
  if (n < 0 || n > kUsbIoMaxLength) return std::nullopt;
  if (bytes.size() - pos - 4 < static_cast<size_t>(n)) return std::nullopt;
  std::string_view text = bytes.substr(pos + 4, static_cast<size_t>(n));
  pos += 4 + static_cast<size_t>(n);
  return text;
}

std::string SerializeUsbIoBefehl(const TUSBIOBefehl& befehl) {
  std::string out;
  AppendUsbIoText(out, befehl.Kennwort);
  AppendUsbIoText(out, befehl.Protokoll);
  AppendUsbIoText(out, befehl.CardAdr);
  AppendUsbIoText(out, befehl.Befehl);
  AppendUsbIoText(out, befehl.Data);
  AppendUsbIoInt32(out, befehl.ResultCode);
  AppendUsbIoText(out, befehl.ResultCodeText);
  return out;
}

std::optional<TUSBIOBefehl> ParseUsbIoBefehl(std::string_view bytes) {
  TUSBIOBefehl b;
  size_t pos = 0;
  // The field order must match SerializeUsbIoBefehl exactly.
  for (std::string* field : {&b.Kennwort, &b.Protokoll, &b.CardAdr, &b.Befehl, &b.Data}) {
    std::optional<std::string_view> text = ReadUsbIoText(bytes, pos);
    if (!text) return std::nullopt;
    field->assign(*text);
  }
  if (bytes.size() - pos < 4) return std::nullopt;
  b.ResultCode = ReadInt32(bytes, pos);
  pos += 4;
  std::optional<std::string_view> text = ReadUsbIoText(bytes, pos);
  if (!text || pos != bytes.size()) return std::nullopt;
  b.ResultCodeText.assign(*text);
  return b;
}

std::string SerializeUsbIoBatch(const TUSBIOBefehlListe& liste) {
  std::string out = "A";
  for (const TUSBIOBefehl& b : liste) AppendUsbIoText(out, SerializeUsbIoBefehl(b));
  return out;
}

std::optional<TUSBIOBefehlListe> ParseUsbIoBatch(std::string_view bytes) {
  if (bytes.empty() || bytes[0] != 'A') return std::nullopt;
  TUSBIOBefehlListe liste;
  size_t pos = 1;
  // An empty list serializes to just "A" and parses back as an empty list; one bad chunk fails the
  // whole batch.
  while (pos < bytes.size()) {
    std::optional<std::string_view> chunk = ReadUsbIoText(bytes, pos);
    if (!chunk) return std::nullopt;
    std::optional<TUSBIOBefehl> b = ParseUsbIoBefehl(*chunk);
    if (!b) return std::nullopt;
    liste.push_back(std::move(*b));
  }
  return liste;
}

// --- The scrambled line ---------------------------------------------------------------------

std::string ScrambleWireUnits(std::u16string_view plain, WireSide side) {
  std::u16string body;
  body.reserve(plain.size() + 1);
  // The service's byte goes through CP1252, the same way the payload bytes are widened.
  body += side == WireSide::kService ? static_cast<char16_t>(Cp1252ToCodePoint(RandomSaltByte()))
                                     : RandomClientUnit();
  body.append(plain);
  std::u16string units = Widen(std::to_string(UsbIoChecksum(body)) + ";");
  units += body;
  XorKeys(units);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(units.size() * 4);
  for (char16_t u : units) {
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(u >> shift) & 0xF];
  }
  return out;
}

std::u16string UnscrambleWireUnits(std::string_view line) try {
  if (line.size() % 4 != 0) return {};
  std::u16string units;
  units.reserve(line.size() / 4);
  for (size_t i = 0; i < line.size(); i += 4) {
    unsigned v = 0;
    for (size_t k = 0; k < 4; ++k) {
      const int d = HexDigit(line[i + k]);
      if (d < 0) return {};
      v = (v << 4) | static_cast<unsigned>(d);
    }
    units += static_cast<char16_t>(v);
  }
  XorKeys(units);
  const size_t semicolon = units.find(u';');
  if (semicolon == std::u16string::npos) return {};
  const std::u16string_view rest = std::u16string_view(units).substr(semicolon + 1);
  // The checksum text must match character for character, so the payload's own semicolons cannot
  // shift the split at the first one.
  if (units.compare(0, semicolon, Widen(std::to_string(UsbIoChecksum(rest)))) != 0) return {};
  // A line with nothing after the semicolon has no salt unit and is rejected; otherwise the salt
  // is dropped.
  if (rest.empty()) return {};
  return std::u16string(rest.substr(1));
} catch (...) {
  return {};
}

std::string ScrambleWire(std::string_view plain, WireSide side) {
  return ScrambleWireUnits(Cp1252ToUtf16(plain), side);
}

std::string UnscrambleWire(std::string_view line) try {
  return Utf16ToCp1252(UnscrambleWireUnits(line));
} catch (...) {
  return {};
}

}  // namespace vx
