// The fixed values of the USB-IO wire envelope. Every relay service and both of our programs
// must use exactly these values: a line scrambled with any other key, start value or divisor
// is unreadable to the other side. Chosen once at random; never change them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vx {

// Widened through CP1252 like the payload; all characters are ASCII, so each is one code unit.
inline constexpr std::string_view kUsbIoWireKey = "wWd@{9{}I=u>1Dq=:";
static_assert(kUsbIoWireKey.size() == 17);

inline constexpr int32_t kUsbIoChecksumStart = -833439654;

// The length key is round(L / first), round(L / second), L, round(L / third).
inline constexpr int32_t kUsbIoLengthDivisor1 = 7;
inline constexpr int32_t kUsbIoLengthDivisor2 = 3;
inline constexpr int32_t kUsbIoLengthDivisor3 = 8;

// The decimal length key for a text of `units` code units, halves rounded to the even neighbour.
std::string UsbIoLengthKey(size_t units);

// Start value plus the sum of all units, wrapping like a signed 32-bit number.
int32_t UsbIoChecksum(std::u16string_view units);

}  // namespace vx
