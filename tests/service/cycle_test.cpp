/*
 * Drives CheckCycle over a list of events, with a temp log and a callback that gets the index of
 * the event to check. RunTick starts a worker per event, waits for them and writes the thread
 * count and outcome to the log. The tests read that log text, each event's ThreadStartTime mark,
 * GetThreadCount and RunningWorkerCount. The last two tests show that a worker can outlive
 * RunTick, keeping its event marked and the counters nonzero until it ends.
 */
#include "service/cycle/cycle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/tempdir.h"

namespace vx {
namespace {

using std::chrono::milliseconds;

class CycleTest : public ::testing::Test {
 protected:
  void SetUp() override { log_.Configure(dir_.File("main.log"), true, ""); }

  void AddEvents(int n) {
    for (int i = 0; i < n; ++i) events_.push_back(std::make_unique<TServiceEvent>());
  }
  bool LogHas(const std::string& text) {
    return dir_.Read("main.log").find(text) != std::string::npos;
  }
  // Polls every 10 ms for at most about ten seconds, then checks once more, so a condition that
  // turns true during the last sleep still counts.
  static bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(milliseconds(10));
    return done();
  }

  test::TempDir dir_;
  ServiceLog log_;
  TServiceEventListe events_;
};

TEST_F(CycleTest, NoEventsEndsAtOnce) {
  ManualClock clock(123);  // the tick does not move: the wait must not need it to
  CheckCycle cycle(events_, log_, clock, [](int) {});
  cycle.RunTick();
  EXPECT_TRUE(LogHas("ThreadCount=0\r\n"));
  EXPECT_TRUE(LogHas("Alle Threads erfolgreich beendet (Time=0ms)\r\n"));
}

TEST_F(CycleTest, EveryEventGetsItsWorkerAndAllAreWaitedFor) {
  AddEvents(50);
  std::atomic<int> checks{0};
  std::atomic<int> concurrent{0};
  std::atomic<int> peak{0};
  CheckCycle cycle(events_, log_, DefaultClock(), [&](int) {
    // Raises peak to the largest number of callbacks seen running at once; on failure
    // compare_exchange_weak reloads seen, and the loop stops once peak is already at least now.
    int now = ++concurrent;
    int seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    // The 100 ms sleep keeps each worker alive long enough for others to start alongside it.
    std::this_thread::sleep_for(milliseconds(100));
    --concurrent;
    ++checks;
  });
  cycle.RunTick();
  EXPECT_EQ(checks.load(), 50);
  EXPECT_GT(peak.load(), 10);  // they ran side by side, not one after another
  EXPECT_EQ(cycle.RunningWorkerCount(), 0);
  EXPECT_TRUE(LogHas("Alle Threads erfolgreich beendet (Time="));
  EXPECT_TRUE(WaitFor([&] { return cycle.GetThreadCount() == 0; }));
  // A second tick runs every event again, taking the total to 100.
  cycle.RunTick();
  EXPECT_EQ(checks.load(), 100);
}

TEST_F(CycleTest, SlowWorkerOutlivesTheWait) {
  AddEvents(2);
  std::atomic<bool> release{false};
  CheckCycle cycle(
      events_, log_, DefaultClock(),
      [&](int i) {
        if (i == 1) {
          while (!release.load()) std::this_thread::sleep_for(milliseconds(5));
        }
        // Event 0 throws, so its message is logged and its mark cleared, while event 1 blocks
        // until release and is the one reported as unfinished.
        if (i == 0) throw std::runtime_error("Sensor kaputt");
      },
      200);
  cycle.RunTick();
  EXPECT_TRUE(LogHas("Einige Threads sind nach 60sek nicht fertig. Anzahl=1\r\n"));
  EXPECT_TRUE(LogHas("Exception Thread (Sensor kaputt).\r\n"));
  EXPECT_NE(events_[1]->ThreadStartTime.load(), 0);
  EXPECT_EQ(events_[0]->ThreadStartTime.load(), 0);
  EXPECT_EQ(cycle.GetThreadCount(), 1);
  // Releasing the blocked worker lets both counters fall to zero after RunTick has already
  // returned.
  release.store(true);
  EXPECT_TRUE(WaitFor([&] { return cycle.RunningWorkerCount() == 0; }));
  EXPECT_TRUE(WaitFor([&] { return cycle.GetThreadCount() == 0; }));
}

// Two workers of one event (the first outlived its cycle): the event stays marked until
// the last of them has ended.
TEST_F(CycleTest, EventStaysMarkedWhileAnyOfItsWorkersRuns) {
  AddEvents(1);
  TServiceEvent& e = *events_[0];
  std::atomic<int> started{0};
  std::atomic<int> released{0};
  CheckCycle cycle(events_, log_, DefaultClock(), [&](int) {
    int me = ++started;
    while (released.load() < me) std::this_thread::sleep_for(milliseconds(2));
  });
  // Two direct starts give the same event two workers; each waits until released reaches its start
  // order, so they end one at a time.
  cycle.StartWorker(0);
  cycle.StartWorker(0);
  ASSERT_TRUE(WaitFor([&] { return started.load() == 2; }));
  released.store(1);
  ASSERT_TRUE(WaitFor([&] { return cycle.GetThreadCount() == 1; }));
  EXPECT_NE(e.ThreadStartTime.load(), 0);
  EXPECT_EQ(cycle.RunningWorkerCount(), 1);
  released.store(2);
  ASSERT_TRUE(WaitFor([&] { return e.ThreadStartTime.load() == 0; }));
  EXPECT_TRUE(WaitFor([&] { return cycle.GetThreadCount() == 0; }));
}

}  // namespace
}  // namespace vx
