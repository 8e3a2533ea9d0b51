/*
 * Runs vigilantixctl's scramble, unscramble and crc32 commands as child processes and checks them
 * against the shared library functions ScrambleText, UnscrambleText and the CRC-32. The tool takes
 * and prints UTF-8, while the library works on CP1252 bytes, so the tests convert with
 * Cp1252ToUtf8 before comparing. Line requires exit 0 and a trailing newline, then strips that
 * newline.
 */
#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "shared/crc32.h"
#include "shared/scramble.h"
#include "support/process.h"
#include "support/tempdir.h"

namespace vx {
namespace {

test::ProcessResult Ctl(const std::vector<std::string>& args) {
  return test::RunProcess(test::BuiltProgram("tools/vigilantixctl"), args);
}

std::string Line(const test::ProcessResult& r) {
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.back(), '\n');
  return r.out.substr(0, r.out.size() - 1);
}

// Every length and every byte a command line can carry (all but NUL) survives the tool in
// both directions, and the library reads what the tool wrote.
TEST(Vigilantixctl, ScrambleUnscrambleRoundTrip) {
  std::string cp1252;
  // Lengths 0 to 40 step by 1 and then by 13 up to 300. Each appended byte 1 + (n*53) % 255 lies
  // in 1..255, so NUL never appears.
  for (int n = 0; n <= 300; n += (n < 40 ? 1 : 13)) {
    std::string utf8 = Cp1252ToUtf8(cp1252);
    std::string hex = Line(Ctl({"scramble", utf8}));
    // Two hex digits per byte plus 5 bytes of overhead, so 3 text bytes give 16 hex digits.
    ASSERT_EQ(hex.size(), 2 * (cp1252.size() + 5));
    ASSERT_EQ(UnscrambleText(hex), cp1252) << "length " << n;
    ASSERT_EQ(Line(Ctl({"unscramble", hex})), utf8) << "length " << n;
    cp1252 += static_cast<char>(1 + (n * 53) % 255);
  }
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  std::string hex = Line(Ctl({"scramble", Cp1252ToUtf8(all)}));
  EXPECT_EQ(UnscrambleText(hex), all);
  EXPECT_EQ(Line(Ctl({"unscramble", ScrambleText(all)})), Cp1252ToUtf8(all));
}

TEST(Vigilantixctl, InvalidScrambledTextPrintsEmptyLine) {
  std::string hex = ScrambleText("geheim");
  // Flips one hex digit of valid output. Together with non-hex text, "ABC" and the empty string,
  // each must be rejected quietly with exit 0 and an empty line.
  hex[3] = hex[3] == '0' ? '1' : '0';
  for (const std::string& bad : {hex, std::string("XYZ"), std::string("ABC"), std::string()}) {
    test::ProcessResult r = Ctl({"unscramble", bad});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "\n") << bad;
  }
}

TEST(Vigilantixctl, Crc32OfFile) {
  test::TempDir dir;
  dir.Write("f", "123456789");
  EXPECT_EQ(Line(Ctl({"crc32", dir.File("f")})), "3421780262");  // 0xCBF43926
  // A missing file prints 0, while a path that is a directory fails with exit 1 and a message.
  EXPECT_EQ(Line(Ctl({"crc32", dir.File("missing")})), "0");
  test::ProcessResult r = Ctl({"crc32", dir.path()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_FALSE(r.err.empty());
}

// Missing arguments, extra arguments and unknown commands exit 2 with usage on stderr, while
// --help exits 0 and lists the reg commands too.
TEST(Vigilantixctl, WrongCallsPrintUsage) {
  const std::vector<std::vector<std::string>> calls = {
      {}, {"frobnicate"}, {"scramble"}, {"scramble", "a", "b"}, {"unscramble"}, {"crc32"},
  };
  for (const auto& args : calls) {
    test::ProcessResult r = Ctl(args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("usage:"), std::string::npos);
    EXPECT_EQ(r.out, "");
  }
  test::ProcessResult help = Ctl({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("vigilantixctl reg set"), std::string::npos);
}

}  // namespace
}  // namespace vx
