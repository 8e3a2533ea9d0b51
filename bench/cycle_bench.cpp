// One check-cycle tick as the service runs it, over many events, with the time from the
// tick's start to the end of its wait and the resident memory during the tick.
//   vigilantix-bench-cycle dirs [N]    N CheckDirectory events, half of them missing
//   vigilantix-bench-cycle sleep [N]   N CheckCommand events running "sleep 1"
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "service/cycle/cycle.h"
#include "service/engine/engine.h"

namespace {

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "dirs";
  const int n = argc > 2 ? std::atoi(argv[2]) : (mode == "sleep" ? 100 : 1000);
  char tmpl[] = "/tmp/vigilantix-bench-XXXXXX";
  const std::string dir = mkdtemp(tmpl);

  vx::ServiceLog log;
  log.Configure(dir + "/main.log", false, "");
  vx::Mailer mailer(log, {}, "", vx::MailOptions{10000, 10000, [](int) {}});
  vx::TServiceEventListe events;
  for (int i = 0; i < n; ++i) {
    auto e = std::make_unique<vx::TServiceEvent>();
    e->Name = "e" + std::to_string(i);
    e->Mail_Server_Num = "-1";
    e->Ausfallzeit = 300000;
    if (mode == "sleep") {
      e->Befehl = "CheckCommand";
      e->Param1 = "sleep 1";
      e->Param2 = "x";
    } else {
      e->Befehl = "CheckDirectory";
      e->Param1 = i % 2 == 0 ? dir : dir + "/missing-" + std::to_string(i);
    }
    events.push_back(std::move(e));
  }
  vx::SensorContext ctx{log, dir + "/", dir + "/registry.db"};
  vx::Engine engine(events, log, mailer, vx::DefaultClock(), vx::PlaceholderValues{},
                    vx::DefaultSensors(ctx));
  vx::CheckCycle cycle(events, log, vx::DefaultClock(), [&](int i) { engine.CheckEvent(i); });

  std::atomic<bool> done{false};
  std::atomic<long> peak_kb{ResidentKb()};
  std::thread sampler([&] {
    while (!done.load()) {
      long kb = ResidentKb();
      if (kb > peak_kb.load()) peak_kb.store(kb);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const long before_kb = ResidentKb();
  auto t0 = std::chrono::steady_clock::now();
  cycle.RunTick();
  auto t1 = std::chrono::steady_clock::now();
  done.store(true);
  sampler.join();

  int passed = 0;
  for (const auto& e : events) passed += e->lastausfallaktiv.load() == 0;
  std::printf("mode=%s events=%d tick_ms=%.1f rss_before_kb=%ld rss_peak_kb=%ld ok=%d\n",
              mode.c_str(), n,
              std::chrono::duration<double, std::milli>(t1 - t0).count(), before_kb,
              peak_kb.load(), passed);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
