/*
 * Converts the seven German special letters between single CP1252 bytes and named HTML entities,
 * running one replacement per table pair over the whole text. The way back also turns each "<br>"
 * into CR LF, after the entities.
 */
#include "umlaute.h"

#include <array>
#include <utility>

#include "platform/textutil.h"

namespace vx {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kPairs = {{
    {"\xE4", "&auml;"},
    {"\xC4", "&Auml;"},
    {"\xF6", "&ouml;"},
    {"\xD6", "&Ouml;"},
    {"\xFC", "&uuml;"},
    {"\xDC", "&Uuml;"},
    {"\xDF", "&szlig;"},
}};

}  // namespace

std::string UmlauteToHTML(std::string_view text) {
  std::string s(text);
  for (const auto& [letter, entity] : kPairs) s = ReplaceAll(s, letter, entity);
  return s;
}

std::string HTMLToUmlaute(std::string_view text) {
  std::string s(text);
  for (const auto& [letter, entity] : kPairs) s = ReplaceAll(s, entity, letter);
  return ReplaceAll(s, "<br>", "\r\n");
}

}  // namespace vx
