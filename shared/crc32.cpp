/*
 * Computes the CRC-32 with a 256-entry table, one byte per step. CRC32 and FileCRC32 both feed
 * CRC32Update from a register preset to all ones and complement it at the end, so a file read in
 * blocks gives the same value as its bytes in one piece.
 */
#include "crc32.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace vx {
namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // Each entry is its index run through eight shift steps, XORing the polynomial whenever a set
    // bit falls off the low end.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
    t[i] = c;
  }
  return t;
}

// Built at compile time, so no thread can ever see it half-made.
constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

uint32_t CRC32Update(uint32_t reg, std::string_view bytes) {
  for (char ch : bytes) reg = kTable[(reg ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (reg >> 8);
  return reg;
}

uint32_t CRC32(std::string_view bytes) {
  return ~CRC32Update(0xFFFFFFFFu, bytes);
}

Status FileCRC32(const std::string& path, uint32_t* crc) {
  *crc = 0;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return Status::Ok();
    return Status::FromErrno(path, errno);
  }
  uint32_t reg = 0xFFFFFFFFu;
  char block[2048];
  while (true) {
    ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0) {
      // A read interrupted by a signal is retried rather than reported.
      if (errno == EINTR) continue;
      Status s = Status::FromErrno(path, errno);
      ::close(fd);
      return s;
    }
    if (n == 0) break;
    reg = CRC32Update(reg, std::string_view(block, static_cast<size_t>(n)));
  }
  ::close(fd);
  *crc = ~reg;
  return Status::Ok();
}

}  // namespace vx
