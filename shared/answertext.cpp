#include "shared/answertext.h"

#include <cstdint>
#include <optional>

namespace vx {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

std::optional<uint8_t> UpperHexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

bool IsEscaped(unsigned char c) {
  return c == '?' || c < 32 || c == '\\' || c == '"' || c == '\'';
}

}  // namespace

std::string EscapeAnswerText(std::string_view text) {
  // Replacing "?" first keeps every later escape unambiguous; one pass does the same.
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (IsEscaped(c)) {
      out += '?';
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 0x0F];
    } else {
      out += ch;
    }
  }
  return out;
}

std::string UnescapeAntwort(std::string_view text) {
  // The escapes are replaced kind by kind, "?3F" last; since no replacement yields a "?" or a
  // hex digit, and the escapes cannot overlap, one pass from the left gives the same text.
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '?' && i + 2 < text.size()) {
      auto hi = UpperHexDigit(text[i + 1]);
      auto lo = UpperHexDigit(text[i + 2]);
      if (hi && lo) {
        auto c = static_cast<unsigned char>(*hi << 4 | *lo);
        if (IsEscaped(c)) {
          out += static_cast<char>(c);
          i += 3;
          continue;
        }
      }
    }
    out += text[i++];
  }
  return out;
}

SensorTestAntwort ParseSensorTestAntwort(std::string_view answer) {
  SensorTestAntwort a;
  std::string_view parts[3];
  for (std::string_view& part : parts) {
    const size_t cr = answer.find('\r');
    if (cr == std::string_view::npos) return a;
    part = answer.substr(0, cr);
    answer.remove_prefix(cr + 1);
  }
  if (!answer.empty() || (parts[0] != "TRUE" && parts[0] != "FALSE")) return a;
  a.gueltig = true;
  a.ok = parts[0] == "TRUE";
  a.wert1 = UnescapeAntwort(parts[1]);
  a.info = UnescapeAntwort(parts[2]);
  return a;
}

}  // namespace vx
