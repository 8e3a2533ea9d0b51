// Small byte-string helpers shared by every reader of our text files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

// A whole decimal integer: optional blanks in front, optional sign, digits, nothing after,
// within the range of a signed 32-bit number. Anything else is not a number.
std::optional<int32_t> TryParseInt32(std::string_view s);

// Lines ended by CR LF, a lone LF or a lone CR. A final line without an end counts;
// an end at the very end of the text opens no further line.
std::vector<std::string_view> SplitLines(std::string_view text);

// Removes blanks and tabs at both ends.
std::string_view TrimBlanks(std::string_view s);

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);

// A byte below 0x20 or DEL: what a terminal or a line-based protocol takes as a command.
inline bool IsControlChar(char c) {
  return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}
bool HasControlChars(std::string_view s);
// Every control character written as "?", so that a text from outside cannot split or forge
// the log line it is quoted in.
std::string MaskControlChars(std::string_view s);

}  // namespace vx
