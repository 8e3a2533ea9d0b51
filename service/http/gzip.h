// gzip answers for clients that take them. A gzip stream may be put together from raw
// deflate pieces compressed apart: the status text's per-request head is compressed on its
// own and followed by the event blocks compressed once per change.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vx {

struct DeflatedText {
  std::string data;  // raw deflate
  uint32_t crc = 0;  // CRC-32 of the uncompressed text
  uint64_t size = 0;
};

// `last` ends the deflate stream; otherwise the piece ends on a byte boundary so that
// another piece can follow it.
DeflatedText Deflate(std::string_view text, bool last);

std::string GzipHeader();
std::string GzipTrailer(uint32_t crc, uint64_t size);
// The CRC-32 of a text followed by another whose CRC and size are given.
uint32_t CombineCrc(uint32_t first, uint32_t second, uint64_t second_size);

std::string Gzip(std::string_view text);

}  // namespace vx
