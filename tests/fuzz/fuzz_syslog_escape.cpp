// The escaping of control bytes in a stored syslog line. Input: two bytes choosing the limit,
// then the text. Checked against a plain reference: the output holds no control byte but TAB
// and no line break, keeps within the limit, and is the longest run of whole pieces (a byte,
// or an escape of four) of the fully escaped text that fits, so an escape is never cut.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "service/syslog/syslogparse.h"

namespace {

// The pieces of the fully escaped text, each as it appears in the output.
std::vector<std::string> Pieces(std::string_view text) {
  std::vector<std::string> pieces;
  for (unsigned char c : text) {
    if (c == '\r' || c == '\n') continue;
    if ((c < 0x20 && c != '\t') || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "#%03o", c);
      pieces.emplace_back(escape);
    } else {
      pieces.emplace_back(1, static_cast<char>(c));
    }
  }
  return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Limits around the real one and small ones, where the boundary is met often.
  const size_t choice = data[0] | (data[1] << 8);
  const size_t limit = choice & 0x8000 ? vx::kSyslogMaxBytes - (choice & 7) : choice % 64;
  const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);

  const std::string out = vx::SyslogStoredText(text, limit);
  if (out.size() > limit) std::abort();
  for (unsigned char c : out) {
    if ((c < 0x20 && c != '\t') || c == 0x7F) std::abort();
  }
  std::string expected;
  for (const std::string& piece : Pieces(text)) {
    if (expected.size() + piece.size() > limit) break;
    expected += piece;
  }
  if (out != expected) std::abort();
  return 0;
}
