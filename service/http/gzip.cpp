#include "service/http/gzip.h"

#include <zlib.h>

#include <stdexcept>

namespace vx {
namespace {

// The status text is rebuilt whenever an evaluation ends; a fast level keeps that cheap
// and still shrinks these repetitive texts to a small part.
constexpr int kLevel = 3;

}  // namespace

DeflatedText Deflate(std::string_view text, bool last) {
  z_stream z{};
  if (deflateInit2(&z, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  DeflatedText out;
  out.data.resize(deflateBound(&z, text.size()) + 16);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data.data());
  z.avail_out = static_cast<uInt>(out.data.size());
  const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
  const bool done = last ? rc == Z_STREAM_END : rc == Z_OK && z.avail_in == 0;
  out.data.resize(z.total_out);
  deflateEnd(&z);
  if (!done) throw std::runtime_error("deflate failed");
  out.crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
  out.size = text.size();
  return out;
}

std::string GzipHeader() {
  // Magic, deflate, no flags, no time, no extra flags, operating system unknown.
  return std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
}

std::string GzipTrailer(uint32_t crc, uint64_t size) {
  std::string t(8, '\0');
  const uint32_t isize = static_cast<uint32_t>(size);  // modulo 2^32, as gzip defines it
  for (int i = 0; i < 4; ++i) {
    t[i] = static_cast<char>(crc >> (8 * i));
    t[4 + i] = static_cast<char>(isize >> (8 * i));
  }
  return t;
}

uint32_t CombineCrc(uint32_t first, uint32_t second, uint64_t second_size) {
  return static_cast<uint32_t>(crc32_combine(first, second, static_cast<z_off_t>(second_size)));
}

std::string Gzip(std::string_view text) {
  const DeflatedText d = Deflate(text, true);
  return GzipHeader() + d.data + GzipTrailer(d.crc, d.size);
}

}  // namespace vx
