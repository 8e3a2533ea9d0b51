/*
 * Checks the password scrambling, its hex codec and cipher passes, and the CRC32 and umlaut
 * helpers the shared code uses. ScrambleText adds a random salt and a check, so a value changes
 * from save to save but always reads back. UnscrambleText returns "" for anything it cannot
 * verify. The pinned strings tie the code to values already stored in files.
 */
#include "shared/scramble.h"

#include <gtest/gtest.h>

#include "shared/crc32.h"
#include "shared/umlaute.h"
#include "support/tempdir.h"

namespace vx {
namespace {

// Made once with the key the programs ship; stored files depend on these reading back
// forever, so a change of the key or the cipher fails here.
TEST(Scramble, ReadsValuesStoredByEarlierBuilds) {
  // Each pinned line must keep reading back as its text. The last one is a user record whose
  // fields are separated by byte 0x01.
  EXPECT_EQ(UnscrambleText("26DB5EF710"), "");
  EXPECT_EQ(UnscrambleText("EBF01F177805"), "0");
  EXPECT_EQ(UnscrambleText("09671029B279A0D22C35658EDCEB8765"), "Passw\xF6rt \xDF\x80");
  EXPECT_EQ(UnscrambleText("5B7E926F5CA70E9B655530B273570311895C98E69E81A78050BDABD333EEA5D203B"
                           "6030E76E258EFEC8453A147E342754AE33FE3"),
            std::string("X\x01"
                        "admin\x01geheim\x01"
                        "Adminuser\x01;pultaris;;webserver;\x01"));
}

TEST(Scramble, RoundTripsEveryLengthAndByte) {
  std::string text;
  for (int n = 0; n <= 400; ++n) {
    std::string s = ScrambleText(text);
    // Each text gains five bytes and is then written as two hex digits per byte. So the empty text
    // gives 10 digits, as the first pinned value does, and 400 bytes give 810.
    ASSERT_EQ(s.size(), 2 * (text.size() + 5));
    ASSERT_EQ(UnscrambleText(s), text) << "length " << n;
    // A changing byte pattern is appended each pass, so every length from 0 to 400 and a spread of
    // byte values are covered.
    text += static_cast<char>((n * 37 + 11) & 0xFF);
  }
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(UnscrambleText(ScrambleText(all)), all);
}

TEST(Scramble, SaltMakesEachScrambleDifferent) {
  std::string a = ScrambleText("geheim");
  std::string b = ScrambleText("geheim");
  std::string c = ScrambleText("geheim");
  EXPECT_FALSE(a == b && b == c);  // one salt byte of 255: three equal draws are unlikely
  EXPECT_EQ(UnscrambleText(a), "geheim");
  EXPECT_EQ(UnscrambleText(b), "geheim");
  // The scrambled form is written only in upper-case hex digits.
  EXPECT_EQ(a.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

// Every single changed digit, in every position, must fail the check and read as "".
TEST(Scramble, AnySingleChangedDigitReadsAsEmpty) {
  const std::string s = ScrambleText("Passwort123");
  const std::string digits = "0123456789ABCDEF";
  for (size_t i = 0; i < s.size(); ++i) {
    for (char d : digits) {
      if (d == s[i]) continue;
      std::string t = s;
      t[i] = d;
      ASSERT_EQ(UnscrambleText(t), "") << "position " << i << " digit " << d;
    }
  }
}

TEST(Scramble, InvalidInputsReadAsEmpty) {
  std::string s = ScrambleText("abc");
  std::string lower = s;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(UnscrambleText(lower), "abc");  // lower-case hex is accepted
  // Rejected inputs are: empty, odd length, only 4 bytes (fewer than the 5 added), one digit too
  // many, a non-hex digit, and eight zeros.
  for (const std::string& bad : {std::string(), s.substr(1), s.substr(0, 8), s + "0",
                                 s.substr(0, s.size() - 2) + "G0", std::string("00000000")}) {
    EXPECT_EQ(UnscrambleText(bad), "") << bad;
  }
}

TEST(Scramble, HexCodec) {
  EXPECT_EQ(StrToHex(std::string("\x00\xAB\x7F", 3)), "00AB7F");
  EXPECT_EQ(HexToStr("00ab7F"), std::string("\x00\xAB\x7F", 3));
  // An odd number of digits or a non-hex digit gives "" rather than a partial result.
  EXPECT_EQ(HexToStr("ABC"), "");
  EXPECT_EQ(HexToStr("0G"), "");
}

TEST(Scramble, CipherPassesUndoEachOther) {
  // Short keys and a key that makes I meet J early exercise the feedback byte paths.
  for (std::string key : {std::string("2"), std::string("28"), std::string(26, '\xFF')}) {
    std::string data;
    for (int i = 0; i < 600; ++i) data += static_cast<char>(i * 7);
    // Encoder and decoder each start from their own state built with the same key. Decoding the
    // encoded bytes must give back the original 600 bytes.
    CipherState enc;
    CipherInit(enc, key);
    std::string work = data;
    CipherEncode(enc, work);
    EXPECT_NE(work, data);
    CipherState dec;
    CipherInit(dec, key);
    CipherDecode(dec, work);
    EXPECT_EQ(work, data);
  }
}

TEST(Crc32, KnownAnswers) {
  // The empty input gives 0, and "123456789" gives the standard CRC-32 check value.
  EXPECT_EQ(CRC32(""), 0u);
  EXPECT_EQ(CRC32("123456789"), 0xCBF43926u);
  EXPECT_EQ(CRC32("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
}

TEST(Crc32, FileChecksum) {
  test::TempDir dir;
  // crc starts at 1, so each call is seen to overwrite it. A missing file counts as success with
  // checksum 0.
  uint32_t crc = 1;
  ASSERT_TRUE(FileCRC32(dir.File("missing"), &crc).ok());
  EXPECT_EQ(crc, 0u);
  dir.Write("empty", "");
  ASSERT_TRUE(FileCRC32(dir.File("empty"), &crc).ok());
  EXPECT_EQ(crc, 0u);
  // Sizes around 2048 bytes and one well beyond must all match the in-memory CRC32 of the same
  // bytes.
  for (size_t size : {size_t{2047}, size_t{2048}, size_t{2049}, size_t{10000}}) {
    std::string content;
    for (size_t i = 0; i < size; ++i) content += static_cast<char>(i * 13);
    dir.Write("f", content);
    ASSERT_TRUE(FileCRC32(dir.File("f"), &crc).ok());
    EXPECT_EQ(crc, CRC32(content)) << size;
  }
  EXPECT_FALSE(FileCRC32(dir.path(), &crc).ok());  // a directory cannot be read
}

TEST(Umlaute, ToHtmlAndBack) {
  // Only the seven single characters are turned into entities. Text that is already an entity and
  // other markup pass through unchanged.
  EXPECT_EQ(UmlauteToHTML("\xE4\xC4\xF6\xD6\xFC\xDC\xDF & <b>&auml;"),
            "&auml;&Auml;&ouml;&Ouml;&uuml;&Uuml;&szlig; & <b>&auml;");
  // Only the lower-case entities are decoded, and only lower-case "<br>" becomes CR LF. "<BR>" and
  // "&AUML;" stay as written.
  EXPECT_EQ(HTMLToUmlaute("&auml;&Auml;&ouml;&Ouml;&uuml;&Uuml;&szlig;<br>x<BR>&AUML;"),
            "\xE4\xC4\xF6\xD6\xFC\xDC\xDF\r\nx<BR>&AUML;");
}

}  // namespace
}  // namespace vx
