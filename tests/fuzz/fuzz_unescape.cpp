// Any answer text given to the client's unescaping: no crash, the same result as replacing the
// escapes kind by kind in their fixed order, and escaping the bytes reads them back.
#include <cstdint>
#include <string>
#include <string_view>

#include "shared/answertext.h"

namespace {

std::string ReplaceEvery(std::string text, std::string_view from, char to) {
  std::string out;
  size_t at = 0;
  for (size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size()) {
    out.append(text, at, hit - at);
    out += to;
  }
  out.append(text, at, std::string::npos);
  return out;
}

// Backslash, both quotes, the control characters in ascending order, and "?" last.
std::string UnescapeKindByKind(std::string text) {
  text = ReplaceEvery(text, "?5C", '\\');
  text = ReplaceEvery(text, "?22", '"');
  text = ReplaceEvery(text, "?27", '\'');
  const char* digits = "0123456789ABCDEF";
  for (int c = 0; c < 32; ++c) {
    const char code[] = {'?', digits[c >> 4], digits[c & 15], '\0'};
    text = ReplaceEvery(text, code, static_cast<char>(c));
  }
  return ReplaceEvery(text, "?3F", '?');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (vx::UnescapeAntwort(bytes) != UnescapeKindByKind(std::string(bytes))) __builtin_trap();
  if (vx::UnescapeAntwort(vx::EscapeAnswerText(bytes)) != bytes) __builtin_trap();
  return 0;
}
