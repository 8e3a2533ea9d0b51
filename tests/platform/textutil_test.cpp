/*
 * Checks the text helpers against tables of inputs: strict 32-bit integer parsing that accepts a
 * sign and leading blanks but rejects overflow, trailing text, exponents and hex; line splitting
 * on CR, LF and CRLF; literal replacement; and finding and masking of bytes below the space and
 * DEL.
 */
#include "platform/textutil.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(TextUtil, TryParseInt32) {
  struct Case {
    const char* in;
    std::optional<int32_t> out;
  } cases[] = {
      {"0", 0},
      {"300000", 300000},
      {"-1", -1},
      {"+7", 7},
      {"  12", 12},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"12 ", std::nullopt},
      {"1e3", std::nullopt},
      {"abc", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(TryParseInt32(c.in), c.out) << c.in;
}

TEST(TextUtil, SplitLinesTakesEveryLineEnd) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), (V{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLines("a\r\n"), (V{"a"}));
  EXPECT_EQ(SplitLines("\r\n\r\n"), (V{"", ""}));
  // LF followed by CR is two line ends, not one CRLF pair, so an empty line sits between a and b.
  EXPECT_EQ(SplitLines("a\n\rb"), (V{"a", "", "b"}));
  EXPECT_EQ(SplitLines(""), V{});
}

TEST(TextUtil, ReplaceAll) {
  EXPECT_EQ(ReplaceAll("a#13b#13", "#13", "\r"), "a\rb\r");
  // Inserted text is not searched again, so a pattern contained in its own replacement does not
  // loop.
  EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
  // An empty pattern leaves the text unchanged.
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
}

TEST(TextUtil, ControlCharsAreFoundAndMasked) {
  struct Case {
    std::string in;
    bool has;
    std::string masked;
  } cases[] = {
      {"a@x.test", false, "a@x.test"},
      {"", false, ""},
      {"a\r\nRCPT TO:<b>", true, "a??RCPT TO:<b>"},
      {std::string("\0\t\x1F\x7F", 4), true, "????"},
      // Letters of the code page above DEL are text, not commands.
      {" ~\x80\xFC\xFF", false, " ~\x80\xFC\xFF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HasControlChars(c.in), c.has) << c.in;
    EXPECT_EQ(MaskControlChars(c.in), c.masked) << c.in;
  }
}

}  // namespace
}  // namespace vx
