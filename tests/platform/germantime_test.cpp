/*
 * Tests the German date and time formatting, the parser for times of day and the wrapping tick
 * arithmetic of a manual clock. The fixture pins the local zone through TZ, so the results do not
 * depend on the machine's zone.
 */
#include "platform/germantime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace vx {
namespace {

class GermanTime : public ::testing::Test {
 protected:
  // tzset must follow setenv so that the C library rereads TZ. TearDown does the same after
  // unsetting it, so later tests get the default zone back.
  void SetUp() override {
    // A POSIX rule needs no time zone database on the machine.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
  }
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }
};

TEST_F(GermanTime, FormatsLocalTimeInGermanForm) {
  // 2026-03-05 07:08:09 UTC is 08:08:09 in Berlin (winter time).
  WallTime t = std::chrono::system_clock::from_time_t(1772694489);
  EXPECT_EQ(FormatGermanDate(t), "05.03.2026");
  EXPECT_EQ(FormatGermanTime(t), "08:08:09");
  EXPECT_EQ(FormatGermanDateTime(t), "05.03.2026 08:08:09");
  // The seconds are counted from local midnight: 8·3600 + 8·60 + 9 = 29289.
  EXPECT_EQ(SecondsOfDay(t), 8 * 3600 + 8 * 60 + 9);
}

// Hours above 23, a 60 in the minutes or seconds, a lone hour, a trailing colon, four fields and
// three-digit hours are refused. Surrounding spaces, one-digit hours and a missing seconds field
// are accepted.
TEST_F(GermanTime, ParsesTimeOfDay) {
  struct Case {
    const char* in;
    std::optional<int> secs;
  } cases[] = {
      {"08:00:00", 8 * 3600},
      {"8:05", 8 * 3600 + 300},
      {"23:59:59", 86399},
      {"00:00", 0},
      {" 07:30:15 ", 7 * 3600 + 1815},
      {"25:00:00", std::nullopt},
      {"12:60", std::nullopt},
      {"12:00:60", std::nullopt},
      {"12", std::nullopt},
      {"", std::nullopt},
      {"12:", std::nullopt},
      {"ab:cd", std::nullopt},
      {"12:00:00:00", std::nullopt},
      {"123:00", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseTimeOfDay(c.in), c.secs) << c.in;
}

TEST(Clock, TickDifferencesWrap) {
  // The clock starts 0x100 below the 32-bit wrap, so advancing 0x200 leaves the count at 0x100.
  // The difference, taken modulo 2^32, is still 0x200.
  ManualClock clock(0xFFFFFF00u);
  uint32_t start = clock.TickCount();
  clock.Advance(0x200);
  EXPECT_EQ(clock.TickCount(), 0x100u);
  EXPECT_EQ(TickDiff(clock.TickCount(), start), 0x200u);
}

}  // namespace
}  // namespace vx
