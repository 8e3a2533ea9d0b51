// The watcher service: its start, its stop and the state it keeps for the life of the process.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "platform/status.h"
#include "service/cycle/cycle.h"
#include "service/engine/engine.h"
#include "service/http/statussource.h"
#include "service/lifecycle/mainloop.h"
#include "service/listener.h"
#include "service/log/servicelog.h"
#include "service/mail/mailer.h"
#include "service/syslog/syslogserver.h"
#include "shared/events.h"
#include "shared/konfig.h"

namespace vx {

// What the service takes from its surroundings; tests set their own.
struct ServiceEnvironment {
  const Clock* clock = &DefaultClock();
  std::string own_dir;  // directory of the program, ending with '/'
  int64_t minute_ms = 60000;
  MailOptions mail_options;
  // The syslog receiver's UDP port; tests choose a free one.
  uint16_t syslog_port = 514;
};

// Reads VIGILANTIX_MINUTE_MS (default 60000), VIGILANTIX_SYSLOG_PORT (default 514) and the
// program's own directory.
ServiceEnvironment ServiceEnvironmentFromProcess();

class TVigilantix final : public StatusSource {
 public:
  static constexpr uint32_t kLedGood = 65356;  // red 76, green 255, blue 0
  static constexpr uint32_t kLedBad = 255;
  static constexpr uint32_t kLedUnlit = 16777215;

  TVigilantix(ServiceEnvironment env, MainLoop& loop);

  void ServiceStart();
  void ServiceStop();
  void ServiceShutdown();

  void Timer1Timer();

  // The start mail, also retried by the check cycle until it goes out.
  bool SendStartMail();

  // What the status server reads, from its own threads.
  void ReadEvents(const std::function<void(const TServiceEventListe&)>& read) const override;
  int32_t ThreadCount() const override;
  std::string Standortname() const override { return konfig_.Standortname; }
  const TBenutzerListe& Benutzer() const override { return konfig_.Benutzer; }
  LedColours Leds() const override { return {LedColorGood, LedColorBad, LedColorUnlit}; }
  std::optional<uint64_t> StateGeneration() const override { return state_generation_.load(); }
  ServiceMetrics Metrics() const override;

  ServiceLog& log() { return log_; }
  const TKonfig& konfig() const { return konfig_; }
  const TServiceEventListe& events() const { return events_; }
  CheckCycle* cycle() { return cycle_.get(); }

  // Intervals beyond this many minutes do not fit a signed 32-bit millisecond count.
  static constexpr int32_t kMaxIntervalMinutes = 35791;
  bool StartMailSent() const { return start_mail_sent_.load(); }

  std::string Owndir;  // as the file system names it, ending with '/'
  std::string OwnHostname;
  std::string OwnIP;
  uint32_t LedColorGood = 0;
  uint32_t LedColorBad = 0;
  uint32_t LedColorUnlit = 0;

 private:
  void GetOwnHostAndIP();
  void StartListener(ServiceListener* listener, const std::string& ok_line,
                     const std::string& error_head, const std::string& error_tail);

  ServiceEnvironment env_;
  MainLoop& loop_;
  ServiceLog log_;
  TKonfig konfig_;
  TServiceEventListe events_;
  std::unique_ptr<Mailer> mailer_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<CheckCycle> cycle_;
  // The status server starts before the events are loaded; the list and the cycle are
  // handed to it under this lock once complete.
  mutable std::mutex publish_lock_;
  int64_t interval_ms_ = 0;
  bool interval_cap_logged_ = false;
  SyslogCounters syslog_counters_;  // outlives the receiver, which counts into it
  std::unique_ptr<ServiceListener> syslog_server_;
  std::unique_ptr<ServiceListener> http_server_;
  std::atomic<bool> start_mail_sent_{false};
  // Grows when the events list is published and after every evaluation.
  std::atomic<uint64_t> state_generation_{0};
  // Milliseconds of the last check cycle, or -1 before the first ended.
  std::atomic<int64_t> last_cycle_ms_{-1};
};

}  // namespace vx
