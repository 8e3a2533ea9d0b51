// The LED picture of the status page: a round lamp of 13 x 13 pixels in one body colour.
#pragma once

#include <cstdint>
#include <string>

namespace vx {

inline constexpr int kLedSize = 13;

// Colour numbers count red in the lowest byte, then green, then blue.
inline constexpr uint32_t kLedRimColour = 8421504;         // grey 128
inline constexpr uint32_t kLedHighlightColour = 15793151;  // red 255, green 251, blue 240
inline constexpr uint32_t kLedBackground = 16777215;       // white

// The colour number of pixel (x, y), y = 0 at the top, for a lamp of body colour `colour`.
uint32_t LedPixel(uint32_t colour, int x, int y);

// The lamp as a Windows bitmap file: file and information header, 24 bits per pixel,
// rows bottom-up, each padded to 4 bytes.
std::string LedBitmap(uint32_t colour);

}  // namespace vx
