/*
 * Tests the conversion between configuration strings held in CP1252 and the UTF-8 the file system
 * uses, in both directions. Paths and whole command lines take the same route: ASCII, quotes and
 * shell syntax pass unchanged, and only bytes above 0x7F are recoded.
 */
#include "platform/fspath.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(FsPath, BothWaysForPathsAndCommandLines) {
  struct Case {
    const char* what;
    std::string config;  // CP1252
    std::string system;  // UTF-8
  } cases[] = {
      {"plain", "/var/log/vx/main.log", "/var/log/vx/main.log"},
      {"umlauts", "/srv/\326lpr\374fung/Pr\374f.log",
       "/srv/\303\226lpr\303\274fung/Pr\303\274f.log"},
      {"sharp s and euro", "/d/Gro\337 \200", "/d/Gro\303\237 \342\202\254"},
      {"command line", "'/opt/\334ber/run.sh' --name=\"K\344se\" | grep \366",
       "'/opt/\303\234ber/run.sh' --name=\"K\303\244se\" | grep \303\266"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToSystemPath(c.config), c.system) << c.what;
    EXPECT_EQ(FromSystemPath(c.system), c.config) << c.what;
  }
}

TEST(FsPath, EveryConfigurationByteComesBack) {
  std::string all;
  // Every nonzero byte value must survive the round trip from configuration to system form and
  // back.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(FromSystemPath(ToSystemPath(all)), all);
}

// Input that is not valid UTF-8, or a character CP1252 lacks, becomes one '?' per character, and
// the rest of the path is kept.
TEST(FsPath, NamesCp1252CannotHoldShowAsQuestionMarks) {
  struct Case {
    std::string system;
    std::string config;
  } cases[] = {
      {"/tmp/Pr\374f", "/tmp/Pr?f"},            // raw Latin-1 byte, no UTF-8
      {"/tmp/\xC4\x81", "/tmp/?"},              // U+0101
      {"/tmp/\xF0\x9F\x98\x80/x", "/tmp/?/x"},  // outside the BMP
  };
  for (const Case& c : cases) EXPECT_EQ(FromSystemPath(c.system), c.config) << c.system;
}

}  // namespace
}  // namespace vx
