// The command sensor's mask matcher against a second, deliberately plain matcher: a table over
// (mask position, text position) that reads the mask as it goes. Any disagreement is a bug in
// one of them. Input: the mask, a 0 byte, the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "service/sensors/sensors.h"

namespace {

bool SameLetter(unsigned char a, unsigned char b) {
  return vx::Cp1252Upper(static_cast<char>(a)) == vx::Cp1252Upper(static_cast<char>(b));
}

bool InItems(std::string_view items, unsigned char b) {
  for (size_t k = 0; k < items.size();) {
    auto lo = static_cast<unsigned char>(items[k]);
    if (k + 2 < items.size() && items[k + 1] == '-') {
      auto hi = static_cast<unsigned char>(items[k + 2]);
      if (lo <= b && b <= hi) return true;
      k += 3;
    } else {
      if (lo == b) return true;
      ++k;
    }
  }
  return false;
}

// Where the element starting at mask[p] ends, and whether it takes byte b.
size_t Element(std::string_view mask, size_t p, unsigned char b, bool* takes) {
  if (mask[p] == '?') {
    *takes = true;
    return p + 1;
  }
  if (mask[p] == '[') {
    size_t start = p + 1;
    bool negated = start < mask.size() && mask[start] == '!';
    if (negated) ++start;
    size_t close = mask.find(']', start);
    if (close != std::string_view::npos) {
      std::string_view items = mask.substr(start, close - start);
      bool in = InItems(items, b) ||
                InItems(items, static_cast<unsigned char>(vx::Cp1252Upper(static_cast<char>(b)))) ||
                InItems(items, static_cast<unsigned char>(vx::Cp1252Lower(static_cast<char>(b))));
      *takes = in != negated;
      return close + 1;
    }
  }
  *takes = SameLetter(static_cast<unsigned char>(mask[p]), b);
  return p + 1;
}

bool Reference(std::string_view text, std::string_view mask) {
  const size_t n = text.size();
  // can[p][t]: mask from p matches text from t. Filled from the back.
  std::vector<std::vector<char>> can(mask.size() + 1, std::vector<char>(n + 1, 0));
  can[mask.size()][n] = 1;
  for (size_t p = mask.size(); p-- > 0;) {
    for (size_t t = n + 1; t-- > 0;) {
      if (mask[p] == '*') {
        can[p][t] = can[p + 1][t] || (t < n && can[p][t + 1]);
      } else if (t < n) {
        bool takes = false;
        size_t next = Element(mask, p, static_cast<unsigned char>(text[t]), &takes);
        can[p][t] = takes && can[next][t + 1];
      }
    }
  }
  return can[0][0] != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  size_t zero = bytes.find('\0');
  if (zero == std::string_view::npos) return 0;
  std::string_view mask = bytes.substr(0, zero);
  std::string_view text = bytes.substr(zero + 1);
  if (mask.size() > 64 || text.size() > 512) return 0;
  if (vx::MatchesMask(text, mask) != Reference(text, mask)) std::abort();
  // Framing with stars never loses a match, and a star alone takes anything.
  if (vx::MatchesMask(text, mask) && !vx::MatchesMask(text, "*" + std::string(mask) + "*")) {
    std::abort();
  }
  if (!vx::MatchesMask(text, "*")) std::abort();
  return 0;
}
