/*
 * Turns a secret into its stored record and back. EncryptStr builds the record as an optional
 * 4-byte little-endian CRC32, then an optional random salt byte, then the text. It runs three
 * layers over it: a stream pass keyed with kScrambleKey, an XOR with that key, and a stream pass
 * keyed by the record length. DecryptStr undoes the layers in reverse order before checking the
 * CRC and dropping the salt. ScrambleText and UnscrambleText add the hex form on top.
 */
#include "scramble.h"

#include <mutex>
#include <random>

#include "crc32.h"

namespace vx {
namespace {

// Chosen once; changing a single byte makes every stored password and users file unreadable.
constexpr std::array<uint8_t, 26> kScrambleKey = {
    0x58, 0xCA, 0x53, 0x9F, 0xCB, 0x50, 0x72, 0xB7, 0x88, 0x73, 0x9F, 0xDC, 0xB4,
    0x70, 0x7A, 0x14, 0x37, 0x32, 0xCC, 0xBD, 0x80, 0xB5, 0x40, 0x0E, 0xCD, 0xC6,
};

std::string_view ScrambleKey() {
  return std::string_view(reinterpret_cast<const char*>(kScrambleKey.data()), kScrambleKey.size());
}

// The third pass's key depends only on the record length.
std::string LengthKey(size_t n) {
  // The passes keep the length, so decoding derives the same key from the ciphertext. For example,
  // a 10-byte record gives 10 / 3 + 26 = 29, and so the key "29".
  return std::to_string(n / 3 + 26);
}

// The writes go through volatile pointers so the compiler cannot drop them as stores to a state
// that is about to die.
void Wipe(CipherState& s) {
  volatile uint8_t* p = s.P.data();
  for (size_t i = 0; i < s.P.size(); ++i) p[i] = 0;
  volatile uint8_t* rest[] = {&s.I, &s.J, &s.F};
  for (auto* b : rest) *b = 0;
}

// Encode feeds the input byte x back into F and decode feeds its output, so both sides mix the
// same plain byte into F and stay in step.
template <bool kEncode>
void Step(CipherState& s, std::string& data) {
  for (char& ch : data) {
    uint8_t x = static_cast<uint8_t>(ch);
    s.I = static_cast<uint8_t>(s.I + 1);
    uint8_t c = s.P[s.I];
    s.J = static_cast<uint8_t>(s.J + c);
    uint8_t pj = s.P[s.J];
    s.P[s.I] = static_cast<uint8_t>(pj ^ s.F);
    s.P[s.J] = static_cast<uint8_t>(c - s.F);
    uint8_t k = s.P[static_cast<uint8_t>(c + s.P[s.I])];
    uint8_t out = static_cast<uint8_t>(x ^ k);
    s.F ^= kEncode ? x : out;
    ch = static_cast<char>(out);
  }
}

// Each pass starts from a fresh state built from `key` alone, so no pass depends on an earlier
// one.
void Pass(std::string& data, std::string_view key, bool encode) {
  CipherState s;
  CipherInit(s, key);
  if (encode) {
    Step<true>(s, data);
  } else {
    Step<false>(s, data);
  }
  Wipe(s);
}

// Byte m uses key byte m % 26. Applying it twice restores the data, which is why decoding reuses
// it unchanged.
void XorWithKey(std::string& data) {
  for (size_t m = 0; m < data.size(); ++m) {
    data[m] =
        static_cast<char>(static_cast<uint8_t>(data[m]) ^ kScrambleKey[m % kScrambleKey.size()]);
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// `key` must not be empty, because each key byte is picked as i % key.size().
void CipherInit(CipherState& state, std::string_view key) {
  std::array<uint8_t, 256> schedule{};
  const size_t len = key.size();
  int32_t a = 0;
  for (int i = 0; i < 256; ++i) {
    state.P[i] = static_cast<uint8_t>(i);
    // Each schedule byte is the cycling key byte XORed with the low byte of the running
    // accumulator `a`, so the schedule depends on every earlier key byte.
    uint8_t d = static_cast<uint8_t>(static_cast<uint8_t>(key[i % len]) ^ (a & 0xFF));
    schedule[i] = d;
    // Two's-complement wrap, then a remainder with the sign of the dividend.
    a = static_cast<int32_t>(static_cast<uint32_t>(a) + 257u * d);
    a = a % 2147483647;
    a = a + 1;
  }
  state.I = 0;
  state.J = 0;
  // The final accumulator seeds both the feedback byte, from bits 8 to 15, and the starting j,
  // from its low byte.
  state.F = static_cast<uint8_t>(static_cast<uint32_t>(a) >> 8);
  uint8_t j = static_cast<uint8_t>(a);
  for (int i = 0; i < 256; ++i) {
    uint8_t c = state.P[i];
    j = static_cast<uint8_t>(j + c + schedule[i]);
    state.P[i] = state.P[j];
    state.P[j] = c;
  }
  // The schedule is derived from the key, so it is zeroed through a volatile pointer before it
  // goes out of scope.
  volatile uint8_t* p = schedule.data();
  for (size_t i = 0; i < schedule.size(); ++i) p[i] = 0;
}

void CipherEncode(CipherState& state, std::string& data) {
  Step<true>(state, data);
}
void CipherDecode(CipherState& state, std::string& data) {
  Step<false>(state, data);
}

uint8_t RandomSaltByte() {
  static std::mutex mu;
  static std::mt19937 gen{std::random_device{}()};
  std::lock_guard<std::mutex> lock(mu);
  // 255 can never be drawn. The mutex serialises use of the one generator shared by all callers.
  return static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 254)(gen));
}

std::string EncryptStr(std::string_view text, bool salt, bool check) {
  std::string data;
  if (salt) data += static_cast<char>(RandomSaltByte());
  data.append(text);
  if (check) {
    uint32_t crc = CRC32(data);
    std::string head(4, '\0');
    for (int b = 0; b < 4; ++b) head[b] = static_cast<char>((crc >> (8 * b)) & 0xFF);
    // The CRC covers the salt and the text and sits in front of both.
    data.insert(0, head);
  }
  Pass(data, ScrambleKey(), true);
  XorWithKey(data);
  Pass(data, LengthKey(data.size()), true);
  return data;
}

std::string DecryptStr(std::string_view bytes, bool salt, bool check) {
  std::string data(bytes);
  Pass(data, LengthKey(data.size()), false);
  XorWithKey(data);
  Pass(data, ScrambleKey(), false);
  if (check) {
    uint32_t stored = 0;
    // When check is set, a record shorter than 4 bytes loses all its content and is compared
    // against a stored CRC of 0.
    if (data.size() >= 4) {
      for (int b = 0; b < 4; ++b)
        stored |= static_cast<uint32_t>(static_cast<uint8_t>(data[b])) << (8 * b);
      data.erase(0, 4);
    } else {
      data.clear();
    }
    // A wrong key layer or a changed byte makes the CRC differ, and the caller gets the empty
    // text.
    if (CRC32(data) != stored) return std::string();
  }
  // The salt is dropped only when a byte remains, so an empty record stays empty.
  if (salt && !data.empty()) data.erase(0, 1);
  return data;
}

// Each byte becomes two upper-case digits, high nibble first; for example, byte 0x3C gives "3C".
std::string StrToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    auto b = static_cast<uint8_t>(ch);
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

std::string HexToStr(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::string();
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = HexDigit(hex[i]);
    int lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::string();
    // Both upper- and lower-case digits are accepted.
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

std::string ScrambleText(std::string_view text) {
  return StrToHex(EncryptStr(text, true, true));
}

std::string UnscrambleText(std::string_view scrambled) {
  return DecryptStr(HexToStr(scrambled), true, true);
}

}  // namespace vx
