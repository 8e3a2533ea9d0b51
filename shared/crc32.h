// The standard CRC-32 (reflected polynomial 0xEDB88320, as in zlib and PNG).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace vx {

uint32_t CRC32(std::string_view bytes);

// Feeds more bytes into a running register (preset 0xFFFFFFFF, complemented at the end).
uint32_t CRC32Update(uint32_t reg, std::string_view bytes);

// Checksum of a whole file, read in blocks of 2048 bytes. A missing file gives 0 and Ok;
// a file that exists but cannot be read gives the error.
Status FileCRC32(const std::string& path, uint32_t* crc);

}  // namespace vx
