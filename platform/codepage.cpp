/*
 * Converts between Windows-1252 bytes and UTF-16 or UTF-8, and maps CP1252 letter case. Every
 * conversion goes through Cp1252ToCodePoint and CodePointToCp1252, which differ from a plain
 * byte-to-code-point mapping only for the 32 bytes 0x80-0x9F held in kHigh. UTF-8 output is built
 * by AppendUtf8, while UTF-8 input is decoded inside Utf8ToCp1252 itself. The case helpers work on
 * the bytes directly, so they need no conversion.
 */
#include "codepage.h"

#include <array>

namespace vx {
namespace {

// Code points of the bytes 0x80 through 0x9F in order, indexed by byte - 0x80; outside that range
// a byte's value is its own code point.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// Encodes one code point in one to four bytes, chosen by range; example: 0xE9 is below 0x800, so
// it gives 0xC0|3 = 0xC3 and 0x80|0x29 = 0xA9. Cp1252ToUtf8, its only caller here, passes only
// values below 0x10000.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

char32_t Cp1252ToCodePoint(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return kHigh[byte - 0x80];
  return byte;
}

char CodePointToCp1252(char32_t cp) {
  // Bytes below 0x80 and from 0xA0 to 0xFF are their own code points; anything else needs the
  // reverse search through kHigh.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (size_t i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] == cp) return static_cast<char>(0x80 + i);
  }
  return '?';
}

std::u16string Cp1252ToUtf16(std::string_view ansi) {
  std::u16string out;
  out.reserve(ansi.size());
  // Every CP1252 byte maps to a code point below 0x10000, so one char16_t per byte is enough.
  for (char c : ansi)
    out += static_cast<char16_t>(Cp1252ToCodePoint(static_cast<unsigned char>(c)));
  return out;
}

std::string Utf16ToCp1252(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    char16_t u = wide[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] <= 0xDFFF) {
      ++i;  // a pair outside the BMP is one character, and CP1252 has none of those
      out += '?';
      continue;
    }
    // A lone surrogate unit is not below 0x80, not in 0xA0-0xFF and not in kHigh, so
    // CodePointToCp1252 turns it into '?'.
    out += CodePointToCp1252(u);
  }
  return out;
}

std::string Cp1252ToUtf8(std::string_view ansi) {
  std::string out;
  // A rough guess at the growth: bytes from 0x80 on take two or three UTF-8 bytes.
  out.reserve(ansi.size() + ansi.size() / 4);
  for (char c : ansi) AppendUtf8(out, Cp1252ToCodePoint(static_cast<unsigned char>(c)));
  return out;
}

std::string Utf8ToCp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  const size_t n = utf8.size();
  auto byte = [&](size_t k) { return static_cast<unsigned char>(utf8[k]); };
  while (i < n) {
    unsigned char b = byte(i);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // A len of 0 marks a byte that cannot start a sequence: a stray continuation byte (10xxxxxx)
    // or 0xF8-0xFF.
    size_t len = 0;
    char32_t cp = 0;
    // The smallest code point each length may carry; a smaller value is an overlong encoding and
    // is refused.
    char32_t min = 0;
    if ((b & 0xE0) == 0xC0) {
      len = 2, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4, cp = b & 0x07, min = 0x10000;
    }
    size_t k = 1;
    if (len != 0) {
      // Collects continuation bytes until the sequence is complete, the input ends or a
      // non-continuation byte appears; k then counts the bytes consumed, lead byte included.
      for (; k < len && i + k < n && (byte(i + k) & 0xC0) == 0x80; ++k) {
        cp = (cp << 6) | (byte(i + k) & 0x3F);
      }
    }
    if (len == 0 || k != len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out += '?';
      // Skips the bytes already consumed, but not the byte that broke the sequence, which is
      // decoded afresh; example: E2 82 41 stops at k = 2, giving '?' and then 'A'.
      i += (k > 1 ? k : 1);
      continue;
    }
    out += CodePointToCp1252(cp);
    i += len;
  }
  return out;
}

char Cp1252Upper(char c) {
  auto b = static_cast<unsigned char>(c);
  if (b >= 'a' && b <= 'z') return static_cast<char>(b - 32);
  // The letter pairs in 0x8A-0x9F have their lower-case byte 0x10 above the upper-case one; the
  // upper case of 0xFF sits at 0x9F instead.
  if (b == 0x9A || b == 0x9C || b == 0x9E) return static_cast<char>(b - 0x10);
  if (b == 0xFF) return static_cast<char>(0x9F);
  // 0xE0-0xFE shift down by 32 as in ASCII, except 0xF7, which is no letter; 0xDF lies below the
  // range and stays.
  if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return static_cast<char>(b - 32);
  return c;
}

char Cp1252Lower(char c) {
  auto b = static_cast<unsigned char>(c);
  if (b >= 'A' && b <= 'Z') return static_cast<char>(b + 32);
  if (b == 0x8A || b == 0x8C || b == 0x8E) return static_cast<char>(b + 0x10);
  if (b == 0x9F) return static_cast<char>(0xFF);
  // 0xD7 is left out for the same reason as 0xF7 in Cp1252Upper.
  if (b >= 0xC0 && b <= 0xDE && b != 0xD7) return static_cast<char>(b + 32);
  return c;
}

std::string Cp1252ToUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Cp1252Upper(c);
  return out;
}

bool Cp1252EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // The mapping is byte for byte, so strings of different lengths can never match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Cp1252Upper(a[i]) != Cp1252Upper(b[i])) return false;
  }
  return true;
}

}  // namespace vx
