// The stored form of every secret: a salted, checksummed cipher record as upper-case hex.
// The same bytes must come out of both programs forever: stored files depend on it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vx {

// P (a permutation), the indices I and J, and the feedback byte F.
struct CipherState {
  std::array<uint8_t, 256> P{};
  uint8_t I = 0;
  uint8_t J = 0;
  uint8_t F = 0;
};

// `key` must not be empty.
void CipherInit(CipherState& state, std::string_view key);
// One pass of the stream step over `data`, in place; both feed the plain byte back.
void CipherEncode(CipherState& state, std::string& data);
void CipherDecode(CipherState& state, std::string& data);

std::string EncryptStr(std::string_view text, bool salt, bool check);
// Gives the empty text when the checksum does not match.
std::string DecryptStr(std::string_view bytes, bool salt, bool check);

std::string StrToHex(std::string_view bytes);
// Odd length or any pair that is not two hex digits gives the empty result.
std::string HexToStr(std::string_view hex);

std::string ScrambleText(std::string_view text);
// The empty text for anything that is not a valid scrambled text of this system.
std::string UnscrambleText(std::string_view scrambled);

// A random salt byte 0..254; seeded once per process, safe from several threads.
uint8_t RandomSaltByte();

}  // namespace vx
