/*
 * Round-trip, mapping, replacement and letter-case tests for the CP1252 conversions to and from
 * UTF-8, UTF-16 and single code points. Each test calls the conversion functions directly and
 * shares no state with the others.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

// All 256 byte values, NUL included, must come back unchanged through both encodings. The size
// check shows that each byte becomes exactly one UTF-16 unit.
TEST(CodePage, EveryByteSurvivesUtf8AndUtf16) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
  EXPECT_EQ(Utf16ToCp1252(Cp1252ToUtf16(all)), all);
  EXPECT_EQ(Cp1252ToUtf16(all).size(), 256u);
}

TEST(CodePage, KnownMappings) {
  struct Case {
    unsigned char byte;
    char32_t cp;
  } cases[] = {
      {0x41, U'A'},   {0x80, 0x20AC}, {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F},
      {0x90, 0x0090}, {0x9D, 0x009D}, {0x8A, 0x0160}, {0x9F, 0x0178}, {0x96, 0x2013},
      {0xA0, 0x00A0}, {0xE4, 0x00E4}, {0xDF, 0x00DF}, {0xFF, 0x00FF},
  };
  // Each pair is checked in both directions. The 0x81, 0x8D, 0x8F, 0x90 and 0x9D entries map to
  // the code point of the same value.
  for (const Case& c : cases) {
    EXPECT_EQ(Cp1252ToCodePoint(c.byte), c.cp) << int(c.byte);
    EXPECT_EQ(static_cast<unsigned char>(CodePointToCp1252(c.cp)), c.byte) << int(c.byte);
  }
  // 0x80 becomes U+20AC, which takes three UTF-8 bytes, and 0xE4 becomes U+00E4, which takes two,
  // so two input bytes give five output bytes.
  EXPECT_EQ(Cp1252ToUtf8("\x80\xE4"), "\xE2\x82\xAC\xC3\xA4");
}

// Each unencodable or malformed sequence collapses to a single '?', not one per byte, and the text
// after it is kept.
TEST(CodePage, WhatCp1252CannotHoldBecomesQuestionMark) {
  EXPECT_EQ(Utf8ToCp1252("a\xC4\x81z"), "a?z");      // U+0101
  EXPECT_EQ(Utf8ToCp1252("\xF0\x9F\x98\x80"), "?");  // outside the BMP
  EXPECT_EQ(Utf8ToCp1252("x\xC3"), "x?");            // cut sequence
  EXPECT_EQ(Utf8ToCp1252("\xC0\x80"), "?");          // overlong
  EXPECT_EQ(Utf8ToCp1252("\xED\xA0\x80!"), "?!");    // surrogate
  EXPECT_EQ(Utf8ToCp1252("\xFF"), "?");
  EXPECT_EQ(Utf16ToCp1252(u"\xD83D\xDE00"), "?");  // a pair is one character
  EXPECT_EQ(Utf16ToCp1252(std::u16string(1, char16_t(0xD800))), "?");
}

TEST(CodePage, LetterCase) {
  EXPECT_EQ(Cp1252ToUpper("abc\xE4\xF6\xFC\xFF\x9A\x9C\x9E"), "ABC\xC4\xD6\xDC\x9F\x8A\x8C\x8E");
  // ß, µ and the division sign have no upper-case form.
  EXPECT_EQ(Cp1252ToUpper("\xDF\xB5\xF7"), "\xDF\xB5\xF7");
  // 0xD7 keeps its value, although the letters around it lower by 0x20, as 0xC4 does to 0xE4.
  EXPECT_EQ(Cp1252Lower('\xD7'), '\xD7');
  EXPECT_EQ(Cp1252Lower('\xC4'), '\xE4');
  EXPECT_TRUE(Cp1252EqualsIgnoreCase("MailServer", "MAILSERVER"));
  // A prefix match does not count as equal; the lengths must agree too.
  EXPECT_FALSE(Cp1252EqualsIgnoreCase("Mail", "Mails"));
}

}  // namespace
}  // namespace vx
