#include "shared/answertext.h"

#include <gtest/gtest.h>

#include <string>

namespace vx {
namespace {

std::string AllBytes() {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  return all;
}

TEST(AnswerText, EveryByteValueRoundTripsAndNoControlCharacterSurvives) {
  const std::string all = AllBytes();
  const std::string escaped = EscapeAnswerText(all);
  for (char c : escaped) {
    auto u = static_cast<unsigned char>(c);
    ASSERT_TRUE(u >= 32 && c != '\\' && c != '"' && c != '\'') << static_cast<int>(u);
  }
  // 32 control characters, "?", backslash and both quotes take three bytes each.
  EXPECT_EQ(escaped.size(), 256u + 2 * 36);
  EXPECT_EQ(UnescapeAntwort(escaped), all);
  // Each byte on its own, and next to every other escape, so that no escape leaks into the
  // next one.
  for (int b = 0; b < 256; ++b) {
    const std::string text = std::string(1, static_cast<char>(b)) + "?" + all + "?";
    ASSERT_EQ(UnescapeAntwort(EscapeAnswerText(text)), text) << b;
  }
}

TEST(AnswerText, KnownEscapes) {
  struct Case {
    std::string plain, escaped;
  } cases[] = {
      {"", ""},
      {"?", "?3F"},
      {"\r\n", "?0D?0A"},
      {std::string("\0\x1F", 2), "?00?1F"},
      {"\\\"'", "?5C?22?27"},
      {"?0D", "?3F0D"},
      {"\x7F\xFC\x80 ok", "\x7F\xFC\x80 ok"},
      {"Gr\xF6\xDF"
       "e: 5 GB\r\n",
       "Gr\xF6\xDF"
       "e: 5 GB?0D?0A"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeAnswerText(c.plain), c.escaped) << c.escaped;
    EXPECT_EQ(UnescapeAntwort(c.escaped), c.plain) << c.escaped;
  }
}

// What the service never writes is left as it stands: lower-case digits, codes that are not
// escaped, cut-off escapes. "?3F" goes last, so a "?" it yields never starts another escape.
TEST(AnswerText, UnescapeLeavesEverythingElseAlone) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"?0d?0A", "?0d\n"}, {"?20?41?7F?FC", "?20?41?7F?FC"},
      {"?", "?"},          {"?0", "?0"},
      {"a?", "a?"},        {"??0A", "?\n"},
      {"?3F5C", "?5C"},    {"?3F3F", "?3F"},
      {"?5?5C", "?5\\"},   {"?G0?0G", "?G0?0G"},
  };
  for (const Case& c : cases) EXPECT_EQ(UnescapeAntwort(c.in), c.out) << c.in;
}

// A sensor test's answer: four parts at the CRs, the last empty, the first TRUE or FALSE;
// anything else is a refusal or failure text to be shown as it is.
TEST(AnswerText, ParseSensorTestAntwort) {
  struct Case {
    std::string in;
    bool gueltig, ok;
    std::string wert1, info;
  } cases[] = {
      {"TRUE\r12 MB\rDer Ordner ?22x?22 existiert.?0D?0A\r", true, true, "12 MB",
       "Der Ordner \"x\" existiert.\r\n"},
      {"FALSE\r\r\r", true, false, "", ""},
      {"TRUE", false, false, "", ""},
      {"TRUE\ra\rb", false, false, "", ""},
      {"TRUE\ra\rb\rc", false, false, "", ""},
      {"true\ra\rb\r", false, false, "", ""},
      {"Befehl wird nicht unterst\xFCtzt.", false, false, "", ""},
      {"", false, false, "", ""},
  };
  for (const Case& c : cases) {
    const SensorTestAntwort a = ParseSensorTestAntwort(c.in);
    EXPECT_EQ(a.gueltig, c.gueltig) << c.in;
    EXPECT_EQ(a.ok, c.ok) << c.in;
    EXPECT_EQ(a.wert1, c.wert1) << c.in;
    EXPECT_EQ(a.info, c.info) << c.in;
  }
}

}  // namespace
}  // namespace vx
