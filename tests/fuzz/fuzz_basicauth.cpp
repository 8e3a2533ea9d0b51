// The Authorization header of an HTTP request. Any bytes as a header never crash the parser;
// any ASCII credentials, encoded as a browser does, come back split at the first ":".
#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "service/http/basicauth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const vx::BasicCredentials any = vx::ParseBasicAuthorization(bytes);
  if (any.user.find(':') != std::string::npos) __builtin_trap();

  for (unsigned char c : bytes) {
    if (c >= 0x80) return 0;  // non-ASCII may be read as UTF-8 and converted
  }
  std::vector<unsigned char> b64(4 * ((size + 2) / 3) + 1);
  const int n = EVP_EncodeBlock(b64.data(), data, static_cast<int>(size));
  const vx::BasicCredentials got = vx::ParseBasicAuthorization(
      "Basic " + std::string(reinterpret_cast<const char*>(b64.data()), n));
  const size_t colon = bytes.find(':');
  const std::string user = bytes.substr(0, colon);
  const std::string password = colon == std::string::npos ? "" : bytes.substr(colon + 1);
  if (size > 0 && (got.user != user || got.password != password)) __builtin_trap();
  return 0;
}
