/*
 * Binds the path crossings to the CP1252 and UTF-8 conversions of codepage.
 */
#include "fspath.h"

#include "codepage.h"

namespace vx {

std::string ToSystemPath(std::string_view cp1252) {
  return Cp1252ToUtf8(cp1252);
}

std::string FromSystemPath(std::string_view utf8) {
  return Utf8ToCp1252(utf8);
}

}  // namespace vx
