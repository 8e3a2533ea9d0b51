/*
 * Draws the status page's lamp and writes it as a 24-bit Windows bitmap. The mask table gives each
 * of the 13 x 13 pixels a role. LedPixel turns that role into a colour number, with only the body
 * taking the caller's colour. LedBitmap writes both headers with little-endian helpers, then emits
 * the rows from the bottom up. Each pixel's colour number becomes its three stored bytes, and
 * every row is padded.
 */
#include "service/http/ledimage.h"

#include <array>

namespace vx {
namespace {

// 0 background, 1 rim, 2 highlight, 3 body.
constexpr std::array<std::array<uint8_t, kLedSize>, kLedSize> kLedMask = {{
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0},
    {0, 0, 1, 1, 3, 3, 3, 3, 3, 1, 1, 0, 0},
    {0, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 1, 0},
    {0, 1, 3, 3, 2, 2, 2, 3, 3, 3, 3, 1, 0},
    {1, 3, 3, 2, 2, 2, 3, 3, 3, 3, 3, 3, 1},
    {1, 3, 3, 2, 2, 3, 3, 3, 3, 3, 3, 3, 1},
    {1, 3, 3, 2, 3, 3, 3, 3, 3, 3, 3, 3, 1},
    {1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 1},
    {1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 1},
    {0, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 1, 0},
    {0, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 1, 0},
    {0, 0, 1, 1, 3, 3, 3, 3, 3, 1, 1, 0, 0},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0},
}};

// Least significant byte first, as the bitmap format stores all header numbers.
void PutU16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void PutU32(std::string& out, uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
// Each row's 13 pixels take 39 bytes, rounded up to 40. That makes 520 pixel bytes and a file of
// 14 + 40 + 520 = 574 bytes.
constexpr uint32_t kRowBytes = (kLedSize * 3 + 3) / 4 * 4;
constexpr uint32_t kPixelBytes = kRowBytes * kLedSize;

}  // namespace

uint32_t LedPixel(uint32_t colour, int x, int y) {
  // Coordinates outside the grid give the background colour, so callers may ask beyond the edge.
  if (x < 0 || y < 0 || x >= kLedSize || y >= kLedSize) return kLedBackground;
  switch (kLedMask[y][x]) {
    case 1:
      return kLedRimColour;
    case 2:
      return kLedHighlightColour;
    case 3:
      return colour;
    default:
      return kLedBackground;
  }
}

std::string LedBitmap(uint32_t colour) {
  std::string out;
  out.reserve(kFileHeaderSize + kInfoHeaderSize + kPixelBytes);
  // File header: "BM", file size, two reserved words, offset of the pixels.
  out += "BM";
  PutU32(out, kFileHeaderSize + kInfoHeaderSize + kPixelBytes);
  PutU32(out, 0);
  PutU32(out, kFileHeaderSize + kInfoHeaderSize);
  // Information header: size, width, positive height (rows bottom-up), one plane, 24 bits,
  // no compression, pixel bytes, 96 dpi both ways, no palette.
  PutU32(out, kInfoHeaderSize);
  PutU32(out, kLedSize);
  PutU32(out, kLedSize);
  PutU16(out, 1);
  PutU16(out, 24);
  PutU32(out, 0);
  PutU32(out, kPixelBytes);
  // 3780 pixels per metre is the 96 dpi figure, since 96 / 0.0254 is about 3779.5.
  PutU32(out, 3780);
  PutU32(out, 3780);
  PutU32(out, 0);
  PutU32(out, 0);
  // The mask's row 0 is the top, while a positive-height bitmap stores the bottom row first, so y
  // counts down from 12.
  for (int y = kLedSize - 1; y >= 0; --y) {
    size_t row_start = out.size();
    for (int x = 0; x < kLedSize; ++x) {
      const uint32_t c = LedPixel(colour, x, y);
      // Colour numbers keep red in the low byte and the file wants blue, green, red, so the high
      // byte goes first. Example: the rim 8421504 is 0x808080, written as 128, 128, 128.
      out.push_back(static_cast<char>((c >> 16) & 0xFF));  // blue
      out.push_back(static_cast<char>((c >> 8) & 0xFF));   // green
      out.push_back(static_cast<char>(c & 0xFF));          // red
    }
    // Adds the one zero byte that brings each 39-byte row to 40.
    out.append(kRowBytes - (out.size() - row_start), '\0');
  }
  return out;
}

}  // namespace vx
