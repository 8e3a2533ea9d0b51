// The seven German special letters (CP1252) to HTML entities and back.
#pragma once

#include <string>
#include <string_view>

namespace vx {

// Escapes nothing else: "&", "<" and ">" pass through, so HTML in a text stays HTML.
std::string UmlauteToHTML(std::string_view text);
// The entities back to letters, then every "<br>" (lower case only) to CR LF.
std::string HTMLToUmlaute(std::string_view text);

}  // namespace vx
