/*
 * Small text helpers over string_view: parsing an int32, splitting lines at CR, LF or CR LF,
 * trimming blanks and tabs, replacing substrings, and finding or masking the characters
 * IsControlChar picks out. SplitLines and TrimBlanks return views into their input, so the input
 * must outlive the results.
 */
#include "textutil.h"

namespace vx {

std::optional<int32_t> TryParseInt32(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // An empty or blank-only input, or a lone sign, gives no value; trailing blanks also fail in the
  // digit loop.
  if (i == s.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    value = value * 10 + (s[i] - '0');
    // The bound INT32_MAX+1 lets "-2147483648" through and stops the sum long before int64 could
    // overflow; "2147483648" passes here but fails the range check after the sign.
    if (value > int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<int32_t>(value);
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(text.substr(start, i - start));
      // CR LF counts as one break: "a\r\r\nb" gives "a", "" and "b".
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  // Text that ends with a break gets no empty last line, and "" gives no lines at all.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string_view TrimBlanks(std::string_view s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(s);
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  while (true) {
    size_t hit = s.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(s.substr(pos, hit - pos));
    out.append(to);
    // The search resumes after each match, so replaced text is never rescanned: "aaa" with "aa"
    // replaced by "b" gives "ba".
    pos = hit + from.size();
  }
  out.append(s.substr(pos));
  return out;
}

bool HasControlChars(std::string_view s) {
  for (char c : s) {
    if (IsControlChar(c)) return true;
  }
  return false;
}

std::string MaskControlChars(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (IsControlChar(c)) c = '?';
  }
  return out;
}

}  // namespace vx
