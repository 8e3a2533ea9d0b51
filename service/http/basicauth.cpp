/*
 * Pulls user name and password from an HTTP Basic authorization header. The scheme word is
 * compared without case and must be followed by a blank or tab. The token must be strict base64,
 * decoded with OpenSSL's block decoder. The decoded bytes are turned from UTF-8 into CP1252 only
 * when they form valid UTF-8 with at least one non-ASCII sequence. Any failure returns both fields
 * empty.
 */
#include "service/http/basicauth.h"

#include <openssl/evp.h>

#include <vector>

#include "platform/codepage.h"
#include "platform/textutil.h"

namespace vx {
namespace {

bool IsBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// Strict base64: whole groups of four, padding only at the end.
bool DecodeBase64(std::string_view text, std::string& out) {
  if (text.empty() || text.size() % 4 != 0) return false;
  // Up to two trailing '=' are counted as padding; a third one fails the character check below.
  size_t pad = 0;
  while (pad < 2 && text[text.size() - 1 - pad] == '=') ++pad;
  for (size_t i = 0; i < text.size() - pad; ++i) {
    if (!IsBase64Char(text[i])) return false;
  }
  // EVP_DecodeBlock writes three bytes per group and counts padding as zero bytes, so pad is taken
  // off its count. Example: "YQ==" decodes to n = 3, minus pad 2, giving the single byte "a".
  std::vector<unsigned char> buf(text.size() / 4 * 3 + 1);
  const int n = EVP_DecodeBlock(buf.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0 || static_cast<size_t>(n) < pad) return false;
  out.assign(reinterpret_cast<const char*>(buf.data()), static_cast<size_t>(n) - pad);
  return true;
}

// Pure ASCII returns false and is left untouched, since it reads the same in CP1252.
bool IsWellFormedUtf8WithNonAscii(std::string_view s) {
  bool non_ascii = false;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80           ? 1
                 : (c >> 5) == 0x6  ? 2
                 : (c >> 4) == 0xE  ? 3
                 : (c >> 3) == 0x1E ? 4
                                    : 0;
    // A bad lead byte or a sequence cut off at the end makes the whole text count as not UTF-8; it
    // is then kept as CP1252 bytes.
    if (len == 0 || i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    if (len > 1) non_ascii = true;
    i += len;
  }
  return non_ascii;
}

}  // namespace

BasicCredentials ParseBasicAuthorization(std::string_view header_value) {
  BasicCredentials creds;
  std::string_view v = TrimBlanks(header_value);
  constexpr std::string_view kScheme = "basic";
  // "Basic" alone, "Basicx..." and other schemes are rejected. Example: "basic dXNlcjpwdw=="
  // decodes to "user:pw", giving user "user" and password "pw".
  if (v.size() <= kScheme.size() || (v[kScheme.size()] != ' ' && v[kScheme.size()] != '\t') ||
      !Cp1252EqualsIgnoreCase(v.substr(0, kScheme.size()), kScheme)) {
    return creds;
  }
  std::string_view token = TrimBlanks(v.substr(kScheme.size() + 1));
  while (!token.empty() && token.front() == '\t') token.remove_prefix(1);
  std::string decoded;
  if (!DecodeBase64(token, decoded)) return creds;
  if (IsWellFormedUtf8WithNonAscii(decoded)) decoded = Utf8ToCp1252(decoded);
  const size_t colon = decoded.find(':');
  // Without a colon, the whole decoded text is the user and the password stays empty.
  if (colon == std::string::npos) {
    creds.user = decoded;
  } else {
    creds.user = decoded.substr(0, colon);
    creds.password = decoded.substr(colon + 1);
  }
  return creds;
}

}  // namespace vx
