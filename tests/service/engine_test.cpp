#include "service/engine/engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>

#include "platform/textutil.h"
#include "support/tempdir.h"

namespace vx {
namespace {

constexpr uint32_t kMinute = 60000;

// One event with a sensor whose answer the test sets, a real log, a mailer without
// servers, and a clock the test moves.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    // 2026-03-05 08:00:00 local; the tick counter is just short of its wrap.
    clock_.SetNow(WallTime(std::chrono::seconds(1772694000)));
    clock_.SetTick(0xFFFE0000u);
    log_.Configure(dir_.File("main.log"), false, "");
  }
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }

  TServiceEvent& AddEvent(const std::string& befehl = "CheckDirectory") {
    auto e = std::make_unique<TServiceEvent>();
    e->aktiv = true;
    e->Name = "Ereignis";
    e->Befehl = befehl;
    e->Mail_Server_Num = "-1";
    e->LogFile = dir_.File("event.log");
    e->FehlerText_Kurz = "weg";
    e->FehlerText_Lang = "weg seit %AUSFALLZEIT.MIN%";
    e->WiederholungText_Kurz = "immer noch weg";
    e->WiederholungText_Lang = "seit %AUSFALLZEIT.MIN%";
    e->WiederGutText_Kurz = "wieder da";
    e->WiederGutText_Lang = "nach %AUSFALLZEIT.MIN% Minuten";
    e->LastInOrdnungTime.store(clock_.TickCount());
    events_.push_back(std::move(e));
    return *events_.back();
  }

  Engine MakeEngine() {
    SensorTable table = {
        {"CheckDriveSpace", [this](TServiceEvent&) { return SensorResult(true); }},
        {"CheckDirectory",
         [this](TServiceEvent& e) {
           ++sensor_runs_;
           e.wert1.Set("gemessen");
           if (throw_) throw std::runtime_error("kaputt");
           return sensor_;
         }},
    };
    return Engine(events_, log_, mailer_, clock_,
                  PlaceholderValues{"<a href=x>Status</a>", "Haus 7", "wirt", "10.1.2.3"},
                  std::move(table));
  }

  // Codes of the event log lines so far.
  std::string Codes() {
    if (!std::filesystem::exists(dir_.File("event.log"))) return "";
    std::string codes;
    std::string bytes = dir_.Read("event.log");
    for (std::string_view line : SplitLines(bytes)) {
      size_t at = line.find("Ereignis ");
      codes += line.substr(at + 9, 1);
    }
    return codes;
  }

  test::TempDir dir_;
  ManualClock clock_;
  ServiceLog log_{clock_};
  Mailer mailer_{log_, {}, "an@site", MailOptions{10000, 10000, [](int) {}}};
  TServiceEventListe events_;
  SensorResult sensor_ = true;
  bool throw_ = false;
  int sensor_runs_ = 0;
};

TEST_F(EngineTest, AlertRepeatAndRecoveryAcrossTheTickWrap) {
  TServiceEvent& e = AddEvent();
  e.Ausfallzeit = 2 * kMinute;
  e.Wiederholungszeit = 5 * kMinute;
  Engine engine = MakeEngine();
  sensor_ = false;
  // Minute by minute; the alert comes when the outage is longer than two minutes, the first
  // repeat five minutes after the outage began, the next five minutes later.
  std::string expected_codes = "--1--W----W";
  for (size_t minute = 1; minute <= expected_codes.size(); ++minute) {
    clock_.Advance(kMinute);
    engine.CheckEvent(0);
    std::string seen = Codes();
    EXPECT_EQ(seen.size(), static_cast<size_t>(std::count_if(
                               expected_codes.begin(), expected_codes.begin() + minute,
                               [](char c) { return c != '-'; })))
        << "minute " << minute;
  }
  EXPECT_EQ(Codes(), "1WW");
  EXPECT_LT(clock_.TickCount(), 0xFFFE0000u);  // the counter wrapped on the way
  EXPECT_TRUE(e.Mail_sended.load());
  EXPECT_EQ(e.lastausfallaktiv.load(), 1);

  sensor_ = true;
  clock_.Advance(kMinute);
  engine.CheckEvent(0);
  EXPECT_EQ(Codes(), "1WW0");
  EXPECT_FALSE(e.Mail_sended.load());
  EXPECT_EQ(e.lastausfallaktiv.load(), 0);
  EXPECT_EQ(e.LastInOrdnungTime.load(), clock_.TickCount());
  // The recovery reports the whole outage: 12 minutes.
  std::string log = dir_.Read("main.log");
  EXPECT_NE(log.find(" : Ereignis [wieder da/nach 12 Minuten]\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" : Ereignis [weg/weg seit 3]\r\n"), std::string::npos) << log;
}

TEST_F(EngineTest, RepeatIntervals) {
  struct Case {
    int32_t repeat;
    const char* codes;  // after six failing minutes with an outage time of one minute
  } cases[] = {{-1, "1"}, {0, "1"}, {-5, "1WWWW"}, {3 * kMinute, "1W"}, {kMinute, "1WWWW"}};
  for (const Case& c : cases) {
    std::filesystem::remove(dir_.File("event.log"));
    events_.clear();
    TServiceEvent& e = AddEvent();
    e.Ausfallzeit = kMinute;
    e.Wiederholungszeit = c.repeat;
    Engine engine = MakeEngine();
    sensor_ = false;
    for (int minute = 0; minute < 6; ++minute) {
      clock_.Advance(kMinute);
      engine.CheckEvent(0);
    }
    EXPECT_EQ(Codes(), c.codes) << c.repeat;
  }
}

TEST_F(EngineTest, OutageTimeAndInversion) {
  struct Case {
    const char* name;
    int32_t outage;
    bool invert;
    std::vector<SensorResult> results;  // one per minute
    const char* codes;
  } cases[] = {
      {"zero outage alerts at once", 0, false, {false}, "1"},
      {"short failure sends nothing", 3 * kMinute, false, {false, false, true, false}, ""},
      {"inverted success is an outage", 0, true, {true, true, false}, "10"},
      {"abandoned checks change nothing", 0, false, {std::nullopt, std::nullopt}, ""},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir_.File("event.log"));
    events_.clear();
    TServiceEvent& e = AddEvent();
    e.Ausfallzeit = c.outage;
    e.invertEvent_1 = c.invert;
    Engine engine = MakeEngine();
    for (SensorResult r : c.results) {
      clock_.Advance(kMinute);
      sensor_ = r;
      engine.CheckEvent(0);
    }
    EXPECT_EQ(Codes(), c.codes) << c.name;
    if (!c.results.back()) {
      EXPECT_EQ(e.lastausfallaktiv.load(), -1) << c.name;
    }
  }
  // A failure cleared in time only moves the last good tick.
  events_.clear();
  TServiceEvent& e = AddEvent();
  e.Ausfallzeit = 3 * kMinute;
  Engine engine = MakeEngine();
  sensor_ = false;
  clock_.Advance(kMinute);
  engine.CheckEvent(0);
  const uint32_t before = e.LastInOrdnungTime.load();
  sensor_ = true;
  clock_.Advance(kMinute);
  engine.CheckEvent(0);
  EXPECT_EQ(TickDiff(e.LastInOrdnungTime.load(), before), 2 * kMinute);
}

TEST_F(EngineTest, ZeroOutageNeedsAMillisecond) {
  TServiceEvent& e = AddEvent();
  e.Ausfallzeit = 0;
  Engine engine = MakeEngine();
  sensor_ = false;
  engine.CheckEvent(0);  // same tick as the last good one
  EXPECT_EQ(Codes(), "");
  clock_.Advance(1);
  engine.CheckEvent(0);
  EXPECT_EQ(Codes(), "1");
}

TEST_F(EngineTest, ThrowingSensorAndUnknownKeyword) {
  TServiceEvent& e = AddEvent();
  TServiceEvent& other = AddEvent("CheckSomething");
  Engine engine = MakeEngine();
  sensor_ = false;
  throw_ = true;
  clock_.Advance(kMinute);
  engine.CheckEvent(0);
  engine.CheckEvent(1);
  engine.CheckEvent(7);  // no such event: nothing, no crash
  EXPECT_EQ(e.lastausfallaktiv.load(), -1);
  EXPECT_EQ(other.lastausfallaktiv.load(), -1);
  EXPECT_EQ(sensor_runs_, 1);
}

// A daily check at 22:00: not before, once after, again the next day; its first failing
// check alerts without waiting for the outage time.
TEST_F(EngineTest, DailyCheckTime) {
  TServiceEvent& e = AddEvent();
  e.Pruefzeit = "22:00:00";
  e.Ausfallzeit = 60 * kMinute;
  e.Param1 = "/srv";
  log_.Configure(dir_.File("main.log"), true, "");
  Engine engine = MakeEngine();
  sensor_ = false;
  const WallTime day1 = WallTime(std::chrono::seconds(1772694000));  // 08:00
  struct Step {
    int64_t seconds_after_8;
    int runs_after;
  } steps[] = {
      {13 * 3600 + 3599, 0},  // 21:59:59
      {14 * 3600, 1},         // 22:00:00
      {14 * 3600 + 600, 1},   // 22:10, same day
      {15 * 3600 + 1800, 1},  // 23:30
      {24 * 3600, 1},         // next day 08:00
      {38 * 3600 + 60, 2},    // next day 22:01
  };
  for (const Step& s : steps) {
    clock_.Advance(kMinute);
    clock_.SetNow(day1 + std::chrono::seconds(s.seconds_after_8));
    engine.CheckEvent(0);
    EXPECT_EQ(sensor_runs_, s.runs_after) << s.seconds_after_8;
  }
  EXPECT_EQ(e.dayscheck.Get(), ";05.03.2026;;06.03.2026;");
  EXPECT_EQ(Codes(), "1");  // at the first daily check; the second is a repeat-less outage
  std::string log = dir_.Read("main.log");
  EXPECT_NE(log.find(" : Oneceday Start 22:00:00 Befehl CheckDirectory,/srv,,,\r\n"),
            std::string::npos);
  EXPECT_NE(log.find("HaveToWork(CheckDirectory,CheckDirectory:22:00:00:;05.03.2026;)=True"),
            std::string::npos);
}

TEST_F(EngineTest, Placeholders) {
  TServiceEvent& e = AddEvent();
  e.Param1 = "%STATUSURL% bleibt";  // inserted after its row ran: stays
  e.Param2 = "p2";
  e.Name = "Name mit %WERT1%";      // inserted before the value row: replaced
  e.wert1.Set("17 MB");
  Engine engine = MakeEngine();
  clock_.Advance(150000);
  struct Case {
    int32_t outage;
    const char* text;
    const char* expected;
  } cases[] = {
      {300000, "%AUSFALLTRIGGER.MIN%", "5"},
      {150000, "%AUSFALLTRIGGER.MIN%", "2"},  // 2.5 to the even neighbour
      {90000, "%AUSFALLTRIGGER.MIN%", "2"},   // 1.5
      {210000, "%AUSFALLTRIGGER.MIN%", "4"},  // 3.5
      {-1, "%AUSFALLTRIGGER.MIN%", "71583"},  // taken as unsigned
      {0, "%AUSFALLZEIT.MIN%", "2"},          // 150 s since the last good tick
      {0, "%PARAM1%|%PARAM2%|%BEFEHL%", "%STATUSURL% bleibt|p2|CheckDirectory"},
      {0, "%SENSORNAME%", "Name mit 17 MB"},
      {0, "%STANDORTNAME%/%HOSTNAME%/%HOSTIP%/%STATUSURL%", "Haus 7/wirt/10.1.2.3/<a href=x>Status</a>"},
      {0, "%sensorname% %PARAM3%%PARAM4%", "%sensorname% "},
  };
  for (const Case& c : cases) {
    e.Ausfallzeit = c.outage;
    EXPECT_EQ(engine.ReplacePlaceholders(c.text, 0), c.expected) << c.text;
  }
}

// A worker that outlived its cycle and the next cycle's worker evaluate one after the other.
TEST_F(EngineTest, EvaluationsOfOneEventDoNotOverlap) {
  AddEvent();
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  SensorTable table = {{"CheckDirectory", [&](TServiceEvent&) {
                          if (++inside > 1) overlapped.store(true);
                          std::this_thread::sleep_for(std::chrono::milliseconds(100));
                          --inside;
                          return SensorResult(true);
                        }}};
  Engine engine(events_, log_, mailer_, clock_, PlaceholderValues{}, std::move(table));
  std::thread a([&] { engine.CheckEvent(0); });
  std::thread b([&] { engine.CheckEvent(0); });
  a.join();
  b.join();
  EXPECT_FALSE(overlapped.load());
}

TEST(RoundedMinutes, HalvesGoToEven) {
  EXPECT_EQ(RoundedMinutes(0), 0u);
  EXPECT_EQ(RoundedMinutes(29999), 0u);
  EXPECT_EQ(RoundedMinutes(30000), 0u);
  EXPECT_EQ(RoundedMinutes(30001), 1u);
  EXPECT_EQ(RoundedMinutes(90000), 2u);
  EXPECT_EQ(RoundedMinutes(4294967295u), 71583u);
}

}  // namespace
}  // namespace vx
