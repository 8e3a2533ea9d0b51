/*
 * Decodes the request target and reads Accept-Encoding: SplitRequestTarget percent-decodes only
 * the part before the first "?", and AcceptsGzip walks the comma-separated codings, asking
 * QualityAccepts about each coding's parameters.
 */
#include "service/http/requesthead.h"

#include "platform/codepage.h"
#include "platform/textutil.h"

namespace vx {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A quality value "q=0", "q=0.0", "q=0.000" refuses; anything else that parses accepts.
bool QualityAccepts(std::string_view params) {
  for (size_t start = 0; start <= params.size();) {
    size_t end = params.find(';', start);
    if (end == std::string_view::npos) end = params.size();
    std::string_view p = TrimBlanks(params.substr(start, end - start));
    start = end + 1;
    if (p.size() < 2 || (p[0] != 'q' && p[0] != 'Q') || p[1] != '=') continue;
    std::string_view v = TrimBlanks(p.substr(2));
    // Only the first q parameter decides, and an empty value refuses. A value not starting with
    // "0", such as "1", accepts. After a leading "0", only dots and zeros refuse, so "0.5" accepts
    // and "0.00" refuses.
    if (v.empty() || v[0] != '0') return !v.empty();
    for (char c : v.substr(1)) {
      if (c != '.' && c != '0') return true;
    }
    return false;
  }
  return true;
}

}  // namespace

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // The test i + 2 < size needs both digits inside the text, so "%4" at the end or "%zz" is
    // copied byte by byte unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = HexValue(text[i + 1]);
      const int lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

RequestTarget SplitRequestTarget(std::string_view raw_target) {
  RequestTarget t;
  const size_t q = raw_target.find('?');
  t.path = PercentDecode(raw_target.substr(0, q));
  if (q != std::string_view::npos) t.query = std::string(raw_target.substr(q + 1));
  return t;
}

bool AcceptsGzip(std::string_view accept_encoding) {
  bool gzip = false;
  bool star = false;
  bool gzip_named = false;
  // The test start <= size lets an empty value or a trailing comma yield one empty item, which
  // matches no coding.
  for (size_t start = 0; start <= accept_encoding.size();) {
    size_t end = accept_encoding.find(',', start);
    if (end == std::string_view::npos) end = accept_encoding.size();
    std::string_view item = accept_encoding.substr(start, end - start);
    start = end + 1;
    const size_t semi = item.find(';');
    const std::string_view coding = TrimBlanks(item.substr(0, semi));
    const bool accepts =
        semi == std::string_view::npos ? true : QualityAccepts(item.substr(semi + 1));
    if (Cp1252EqualsIgnoreCase(coding, "gzip") || Cp1252EqualsIgnoreCase(coding, "x-gzip")) {
      gzip_named = true;
      gzip = gzip || accepts;
    } else if (coding == "*") {
      // The last "*" item decides star, while any accepting gzip item keeps gzip on regardless of
      // order.
      star = accepts;
    }
  }
  // An explicit "gzip;q=0" outweighs "*".
  return gzip || (!gzip_named && star);
}

}  // namespace vx
