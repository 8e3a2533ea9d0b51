/*
 * Runs the watcher service. ServiceStart loads the settings, sets up the log and mailer, starts
 * the configured listeners and arms the first tick. It then loads the events and builds the engine
 * and check cycle. Each Timer1Timer run clamps the interval, retries the start mail, runs one
 * check cycle and re-arms the timer. The status server reads the event list and cycle from its own
 * threads under publish_lock_. state_generation_ grows with each publish and each evaluation.
 */
#include "service/lifecycle/vigilantix.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/codepage.h"
#include "platform/fspath.h"
#include "platform/registry.h"
#include "platform/textutil.h"
#include "service/http/statusserver.h"
#include "service/lifecycle/registrykeys.h"
#include "service/syslog/syslogserver.h"
#include "shared/handoff.h"

namespace vx {
namespace {

const char* TrueFalse(bool b) {
  return b ? "True" : "False";
}

std::string Quoted(std::string_view head, std::string_view value) {
  return std::string(head) + "\"" + std::string(value) + "\"";
}

std::string StartMailSubject() {
  return std::string(kProductName) + " " + std::string(kVersion) + " Started";
}

}  // namespace

// A value that does not parse or lies out of range keeps the default: the minute must be positive,
// the port within 1..65535.
ServiceEnvironment ServiceEnvironmentFromProcess() {
  ServiceEnvironment env;
  if (const char* m = std::getenv("VIGILANTIX_MINUTE_MS")) {
    if (auto n = TryParseInt32(m); n && *n > 0) env.minute_ms = *n;
  }
  if (const char* p = std::getenv("VIGILANTIX_SYSLOG_PORT")) {
    if (auto n = TryParseInt32(p); n && *n > 0 && *n < 65536)
      env.syslog_port = static_cast<uint16_t>(*n);
  }
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // When /proc/self/exe cannot be read, the current directory "./" is used.
  env.own_dir = ec ? std::string("./") : exe.parent_path().string();
  // Exactly one separator at the end, and none doubled inside.
  while (env.own_dir.find("//") != std::string::npos)
    env.own_dir = ReplaceAll(env.own_dir, "//", "/");
  // E.g. "/opt//vx" becomes "/opt/vx" in the loop and "/opt/vx/" here.
  if (env.own_dir.empty() || env.own_dir.back() != '/') env.own_dir += '/';
  return env;
}

TVigilantix::TVigilantix(ServiceEnvironment env, MainLoop& loop)
    : env_(std::move(env)), loop_(loop), log_(*env_.clock) {
  loop_.SetTimerHandler([this] { Timer1Timer(); });
}

void TVigilantix::GetOwnHostAndIP() {
  try {
    char name[101] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
      OwnIP.clear();
      return;
    }
    OwnHostname = name;
    OwnIP = "127.0.0.1";
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* res = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &res) == 0 && res != nullptr) {
      char text[INET_ADDRSTRLEN] = {};
      auto* sin = reinterpret_cast<sockaddr_in*>(res->ai_addr);
      if (::inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text) != nullptr) OwnIP = text;
      ::freeaddrinfo(res);
    }
  } catch (...) {
  }
}

bool TVigilantix::SendStartMail() {
  const std::string body =
      "Der Dienst wurde gestartet<br><br>" + konfig_.HTTPUrl + "<br><br>" + log_.StartLogText();
  bool sent = mailer_->SendMail(-1, "0", "", "", StartMailSubject(), body, "text/plain");
  if (sent) start_mail_sent_.store(true);
  return sent;
}

// A null listener is logged as a start failure, like any failing Start.
void TVigilantix::StartListener(ServiceListener* listener, const std::string& ok_line,
                                const std::string& error_head, const std::string& error_tail) {
  Status s =
      listener != nullptr ? listener->Start() : Status::IOError("not available in this build");
  if (s.ok()) {
    log_.WriteLog(ok_line, kStartlog);
  } else {
    log_.WriteLog(error_head + s.message() + error_tail, kStartlog);
  }
}

void TVigilantix::ServiceStart() {
  WriteServerVersion();
  log_.ClearStartLogText();
  LedColorGood = kLedGood;
  LedColorBad = kLedBad;
  LedColorUnlit = kLedUnlit;
  start_mail_sent_.store(false);
  Owndir = env_.own_dir;
  GetOwnHostAndIP();

  const std::string konfig_path = Owndir + std::string(kKonfigFile);
  const Status konfig = LoadKonfig(konfig_path, konfig_);
  if (!konfig.ok()) {
    // Without settings there is no main log and no mail server: the service would run on
    // without a sign of life, so the journal hears of it.
    const std::string problem =
        konfig.IsNotFound() ? konfig_path + " does not exist" : konfig.message();
    std::fprintf(stderr, "VigilantixExe: %s; running without settings (no main log, no mail)\n",
                 problem.c_str());
    std::fflush(stderr);
  }
  // WriteLog returns early while the main log path is empty, so no line before this one reaches
  // the log or the start mail.
  log_.Configure(konfig_.MainLogFile, konfig_.DebugLog, konfig_.SyslogLogDir);
  mailer_ = std::make_unique<Mailer>(log_, konfig_.MailServer, konfig_.MailNachStandard,
                                     env_.mail_options);

  const std::string_view S = kStartlog;
  log_.WriteLog(
      "Service Start \"" + std::string(kProductName) + " " + std::string(kVersion) + "\"....", S);
  log_.WriteLog(Quoted("Standortname ist ", konfig_.Standortname), S);
  log_.WriteLog(Quoted("Owndir ist ", FromSystemPath(Owndir)), S);
  log_.WriteLog(Quoted("OwnHostname ist ", OwnHostname), S);
  log_.WriteLog(Quoted("OwnIP ist ", OwnIP), S);
  // The literal is split so that the "f" after the byte \xFC is not read as part of the hex
  // escape.
  log_.WriteLog(Quoted("Pr\xFC"
                       "fintervall in Minuten ist ",
                       std::to_string(konfig_.Intervall_Minuten)),
                S);
  log_.WriteLog(Quoted("SysLogDir ist ", konfig_.SyslogLogDir), S);
  log_.WriteLog(Quoted("SysLogAktiv ist ", TrueFalse(konfig_.SyslogAktiv)), S);
  log_.WriteLog(Quoted("HttpAktiv ist ", TrueFalse(konfig_.HTTPAktiv)), S);
  log_.WriteLog(Quoted("HttpPort ist ", std::to_string(konfig_.HTTPPort)), S);
  log_.WriteLog(Quoted("DebugLog ist ", TrueFalse(konfig_.DebugLog)), S);
  log_.WriteLog(Quoted("SendTestMailAtStart ist ", TrueFalse(konfig_.SendTestMailAtStart)), S);
  log_.WriteLog(Quoted("MainLogFile ist ", konfig_.MainLogFile), S);
  log_.WriteLog(Quoted("Anzahl Mailserver = ", std::to_string(konfig_.MailServer.size())), S);

  for (size_t n = 0; n < konfig_.MailServer.size(); ++n) {
    const TMailServer& m = konfig_.MailServer[n];
    const std::string num = std::to_string(n);
    log_.WriteLog("");
    log_.WriteLog(num + Quoted(" : MAILHost is ", m.MAILHost), S);
    log_.WriteLog(num + Quoted(" : MAILUser is ", m.MAILUser), S);
    log_.WriteLog(num + Quoted(" : MAILProtokoll is ", m.MAILProtokoll), S);
    log_.WriteLog(num + Quoted(" : MailVonStandard is ", m.MailVonStandard), S);
    // Each server gets its own test mail, tagged with its index, and the result goes into the
    // start log.
    if (konfig_.SendTestMailAtStart) {
      const std::string body = "Testmail<br>Einstellungen<br>" +
                               Quoted("MAILHost ist ", m.MAILHost) + "<br>" +
                               Quoted("MAILUser ist ", m.MAILUser) + "<br>" +
                               Quoted("MAILProtokoll ist ", m.MAILProtokoll) + "<br>" +
                               Quoted("MailVonStandard ist ", m.MailVonStandard) + "<br>";
      bool ok = mailer_->SendMail(-1, num, "", "", "Testmail Vigilantix Nummer=" + num, body,
                                  "text/plain");
      log_.WriteLog(ok ? "Testmail OK" : "Testmail NOK", S);
    }
  }
  log_.WriteLog("");

  // The receiver is created on every start but started only with a syslog directory set and
  // SyslogAktiv on. ServiceStop stops it either way.
  syslog_server_ = MakeSyslogServer(log_, *env_.clock, env_.syslog_port, &syslog_counters_);
  if (!TrimBlanks(konfig_.SyslogLogDir).empty() && konfig_.SyslogAktiv) {
    StartListener(syslog_server_.get(), "Syslog-Server aktiv.", "Syslog-Server could not start. [",
                  "].");
  }
  // The status server can answer before the events below are loaded, which is why they and the
  // cycle are handed over under publish_lock_.
  if (konfig_.HTTPPort != 0 && konfig_.HTTPAktiv) {
    http_server_ = MakeStatusServer(*this, log_, *env_.clock, konfig_.HTTPPort);
    const std::string port = std::to_string(konfig_.HTTPPort);
    StartListener(http_server_.get(), "HTTP-Server on Port " + port + " aktiv.",
                  "HTTP-Server could not start on Port " + port + " [", "].");
  }

  // The first tick comes one minute after start. The configured interval applies only from the
  // re-arm at the end of each tick.
  loop_.ArmTimer(env_.minute_ms);
  log_.WriteLog("Timer 1 aktiv");

  // Loaded into a local list and swapped in under the lock, so a status reader sees either the
  // empty list or the complete one.
  TServiceEventListe loaded;
  LoadEvents(Owndir + std::string(kEventsFile), loaded, *env_.clock);
  for (auto& e : loaded) {
    // The drive letter is compared in capitals; done once here rather than by the sensor,
    // since other threads read the configuration fields without a lock.
    if (e->Befehl == "CheckDriveSpace") e->Param1 = Cp1252ToUpper(e->Param1);
  }
  {
    std::lock_guard<std::mutex> lock(publish_lock_);
    events_.swap(loaded);
    state_generation_.fetch_add(1);
  }
  SensorContext sensor_context{log_, Owndir, RegistryStore::DefaultPath()};
  engine_ = std::make_unique<Engine>(
      events_, log_, *mailer_, *env_.clock,
      PlaceholderValues{konfig_.HTTPUrl, konfig_.Standortname, OwnHostname, OwnIP},
      DefaultSensors(sensor_context));
  mailer_->SetEventHooks(
      [this](int i) {
        return i >= 0 && static_cast<size_t>(i) < events_.size() ? events_[i]->Name : std::string();
      },
      [this](int i, std::string_view text) { return engine_->ReplacePlaceholders(text, i); });
  {
    // The generation also grows when CheckEvent throws, so a state changed before the exception is
    // still seen as a change.
    auto evaluate = [this](int i) {
      try {
        engine_->CheckEvent(i);
      } catch (...) {
        state_generation_.fetch_add(1);
        throw;
      }
      state_generation_.fetch_add(1);
    };
    // Built outside the lock and only published under it, since ThreadCount reads cycle_ from the
    // status server's threads.
    auto cycle = std::make_unique<CheckCycle>(events_, log_, *env_.clock, evaluate);
    std::lock_guard<std::mutex> lock(publish_lock_);
    cycle_ = std::move(cycle);
  }
  log_.WriteLog("ServiceStart Vigilantix", S);
  log_.WriteLog(Quoted("Anzahl Events = ", std::to_string(events_.size())), S);
  for (size_t k = 0; k < events_.size(); ++k) {
    log_.WriteLog("Event " + std::to_string(k + 1) + " = \"" + events_[k]->Name + "\"", S);
  }

  if (!start_mail_sent_.load()) SendStartMail();
}

void TVigilantix::ReadEvents(const std::function<void(const TServiceEventListe&)>& read) const {
  std::lock_guard<std::mutex> lock(publish_lock_);
  read(events_);
}

int32_t TVigilantix::ThreadCount() const {
  std::lock_guard<std::mutex> lock(publish_lock_);
  return cycle_ ? cycle_->GetThreadCount() : 0;
}

// The stop mail goes out before the listeners stop and the timer is disabled. Its result is
// ignored.
void TVigilantix::ServiceStop() {
  (void)mailer_->SendMail(-1, "0", "", "",
                          std::string(kProductName) + " " + std::string(kVersion) + " Stopped",
                          "Der Dienst wurde gestoppt", "text/plain");
  log_.WriteLog("Service Stop....");
  if (syslog_server_) syslog_server_->Stop();
  if (http_server_) http_server_->Stop();
  loop_.DisableTimer();
}

void TVigilantix::ServiceShutdown() {
  log_.WriteLog("Service Shutdown....");
}

ServiceMetrics TVigilantix::Metrics() const {
  ServiceMetrics m;
  const int64_t cycle = last_cycle_ms_.load();
  if (cycle >= 0) m.cycle_ms = static_cast<uint32_t>(cycle);
  m.syslog_received = syslog_counters_.received.load();
  m.syslog_stored = syslog_counters_.stored.load();
  return m;
}

void TVigilantix::Timer1Timer() {
  try {
    log_.WriteDebugLog("Enter Timer 1");
    // Zero or negative counts as one minute. Above the cap it is clamped and written back into
    // konfig_, and this is logged once per object. E.g. 35791 × 60000 = 2147460000 fits below
    // 2^31, while 35792 would give 2147520000.
    if (konfig_.Intervall_Minuten <= 0) konfig_.Intervall_Minuten = 1;
    if (konfig_.Intervall_Minuten > kMaxIntervalMinutes) {
      if (!interval_cap_logged_) {
        log_.WriteLog("Intervall_Minuten " + std::to_string(konfig_.Intervall_Minuten) +
                      " ist zu gro\xDF, gepr\xFC"
                      "ft wird alle " +
                      std::to_string(kMaxIntervalMinutes) + " Minuten");
        interval_cap_logged_ = true;
      }
      konfig_.Intervall_Minuten = kMaxIntervalMinutes;
    }
    interval_ms_ = static_cast<int64_t>(konfig_.Intervall_Minuten) * env_.minute_ms;
    // The timer stays off while the cycle runs, and the re-arm below counts from its end. A long
    // cycle therefore delays the next check rather than overlapping it.
    loop_.DisableTimer();
    const uint32_t t0 = env_.clock->TickCount();
    // The start mail is retried only once the mailer has at least one server.
    if (!start_mail_sent_.load() && mailer_ && mailer_->ServerCount() > 0) SendStartMail();
    if (cycle_) cycle_->RunTick();
    last_cycle_ms_.store(TickDiff(env_.clock->TickCount(), t0));
  } catch (...) {
  }
  try {
    log_.WriteDebugLog("Leave Timer 1");
  } catch (...) {
  }
  // Re-armed whatever happened above. If interval_ms_ was never set, one minute is used.
  loop_.ArmTimer(interval_ms_ > 0 ? interval_ms_ : env_.minute_ms);
}

}  // namespace vx
