/*
 * Decides, for each event, whether its sensor is due, runs it and turns the result into mail and
 * log actions. CheckEvent holds the event's EvaluationLock for the whole evaluation, so two
 * workers of one event never evaluate at once. It walks the sensor table, lets HaveToWork pick the
 * matching and due keyword, and hands a present result to doworkingstexte. That method is a small
 * state machine on Mail_sended and the tick fields: alert, repeat or recovery mail, each written
 * to the event log file as '1', 'W' or '0'. ReplacePlaceholders fills the mail texts from the
 * event and the fixed start values.
 */
#include "service/engine/engine.h"

#include <cmath>
#include <mutex>

#include "platform/germantime.h"
#include "platform/textutil.h"
#include "service/sensors/network.h"
#include "service/sensors/relaishub.h"

namespace vx {
namespace {

const char* TrueFalse(bool b) {
  return b ? "True" : "False";
}

}  // namespace

// Example: 90000 ms is 1.5 minutes and gives 2; 150000 ms is 2.5 minutes and also gives 2.
uint32_t RoundedMinutes(uint32_t ms) {
  // nearbyint rounds in the default mode, to nearest with halves to the even neighbour.
  return static_cast<uint32_t>(std::nearbyint(static_cast<double>(ms) / 1000.0 / 60.0));
}

SensorTable DefaultSensors(const SensorContext& ctx) {
  // Each closure holds its own copy of ctx, so the table stays usable after the caller's context
  // is gone.
  auto bind = [ctx](SensorResult (*fn)(TServiceEvent&, const SensorContext&)) -> SensorFn {
    return [ctx, fn](TServiceEvent& e) { return fn(e, ctx); };
  };
  return {
      {"CheckDriveSpace", bind(&CheckDriveSpace)},
      {"CheckDirectory", bind(&CheckDirectory)},
      {"TryTCPSocket", bind(&TryTCPSocket)},
      {"CheckPing", bind(&CheckPing)},
      {"CheckRegistry", bind(&CheckRegistry)},
      {"CheckService", bind(&CheckService)},
      {"CheckPercentRAMUsage", bind(&CheckPercentRAMUsage)},
      {"CheckCommand", bind(&CheckCommand)},
      {"CheckRelaisHub", bind(&CheckRelaisHub)},
  };
}

Engine::Engine(TServiceEventListe& events, ServiceLog& log, Mailer& mailer, const Clock& clock,
               PlaceholderValues values, SensorTable sensors)
    : events_(events),
      log_(log),
      mailer_(mailer),
      clock_(clock),
      values_(std::move(values)),
      sensors_(std::move(sensors)) {}

void Engine::CheckEvent(int n) {
  try {
    TServiceEvent& e = *events_.at(static_cast<size_t>(n));
    std::lock_guard<std::mutex> evaluation(e.EvaluationLock);
    log_.WriteDebugLog("CheckEvent Nummer " + std::to_string(n) + " Name=" + e.Name +
                       " Befehl= " + e.Befehl + "(" + e.Param1 + "," + e.Param2 + "," + e.Param3 +
                       "," + e.Param4 + ")");
    // A result without a value skips evaluation, leaving the mail state and LastInOrdnungTime as
    // they were.
    for (auto& [keyword, sensor] : sensors_) {
      if (!HaveToWork(keyword, n)) continue;
      SensorResult ok = sensor(e);
      if (ok) doworkingstexte(*ok, n);
    }
  } catch (...) {
    // A failing sensor costs its event this cycle and nothing else.
  }
}

bool Engine::HaveToWork(std::string_view keyword, int n) {
  TServiceEvent& e = *events_.at(static_cast<size_t>(n));
  if (keyword != e.Befehl) return false;
  auto debug = [&] {
    log_.WriteDebugLog("HaveToWork(" + std::string(keyword) + "," + e.Befehl + ":" + e.Pruefzeit +
                       ":" + e.dayscheck.Get() + ")=True");
  };
  // An empty or unparseable Pruefzeit means the sensor runs every cycle. Otherwise it runs once a
  // day, at the first check at or after that time of day.
  std::optional<int> due = ParseTimeOfDay(e.Pruefzeit);
  if (TrimBlanks(e.Pruefzeit).empty() || !due) {
    debug();
    return true;
  }
  const WallTime now = clock_.Now();
  // The semicolons on both sides keep one date from matching inside a longer entry of dayscheck.
  const std::string marker = ";" + FormatGermanDate(now) + ";";
  if (e.dayscheck.Get().find(marker) != std::string::npos) return false;
  // Whole seconds of the day plus the millisecond part of the epoch time, to compare with the due
  // time in ms. Example: a due value of 28800 becomes 28800000. A check at 28799500 ms waits; one
  // at 28800000 ms runs.
  const auto since_midnight_ms =
      static_cast<int64_t>(SecondsOfDay(now)) * 1000 +
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  if (static_cast<int64_t>(*due) * 1000 > since_midnight_ms) return false;
  log_.WriteLog("Oneceday Start " + e.Pruefzeit + " Befehl " + e.Befehl + "," + e.Param1 + "," +
                e.Param2 + "," + e.Param3 + "," + e.Param4);
  // The day is marked before the sensor runs, so a sensor that throws or gives no result still
  // uses up that day.
  e.dayscheck.Append(marker);
  debug();
  return true;
}

// The SendMail result is discarded; the log line is written either way.
void Engine::Send(int n, const std::string& subject, const std::string& body) {
  const TServiceEvent& e = *events_.at(static_cast<size_t>(n));
  (void)mailer_.SendMail(n, e.Mail_Server_Num, e.EMail_Send_Von, e.EMail_Send_An, subject, body,
                         "text/plain");
  log_.WriteLog(e.Name + " [" + subject + "/" + body + "]");
}

void Engine::doworkingstexte(bool ok, int n) {
  TServiceEvent& e = *events_.at(static_cast<size_t>(n));
  // With inversion, a positive sensor result counts as the outage.
  const bool ausfall = e.invertEvent_1 ? ok : !ok;
  const uint32_t now = clock_.TickCount();

  if (log_.DebugEnabled()) {
    // A tick shown as the time of day it stood for.
    auto time_of = [&](uint32_t tick) {
      auto back = std::chrono::milliseconds(TickDiff(now, tick));
      return FormatGermanTime(clock_.Now() - back);
    };
    log_.WriteDebugLog(std::string("Nach Invert AusfallAktiv=") + TrueFalse(ausfall) +
                       " Sensornummer=" + std::to_string(n) + " Sensorname=" + e.Name +
                       " Mail_sended=" + TrueFalse(e.Mail_sended.load()) +
                       " Mail_sended_Time=" + time_of(e.Mail_sended_Time.load()) +
                       " LastInOrdnungTime=" + time_of(e.LastInOrdnungTime.load()));
  }
  // Stored for readers outside the evaluation; the metrics text reports outage seconds only while
  // this is 1.
  e.lastausfallaktiv.store(ausfall ? 1 : 0);

  auto expand = [this, n](std::string_view t) { return ReplacePlaceholders(t, n); };
  // Recovery: the outage has ended after an alert went out. The recovery text is expanded before
  // LastInOrdnungTime moves below, so %AUSFALLZEIT.MIN% still shows the outage's length.
  if (!ausfall && e.Mail_sended.load()) {
    log_.WriteDebugLog("sprung 1 in doworkingstexte");
    e.Mail_sended.store(false);
    Send(n, expand(e.WiederGutText_Kurz), expand(e.WiederGutText_Lang));
    log_.WriteToEventLogfile(e, '0', expand);
  } else if (ausfall && !e.Mail_sended.load()) {
    log_.WriteDebugLog("sprung 2.0 in doworkingstexte");
    // Example: Ausfallzeit 300000 with the last good check 310000 ticks ago gives an alert.
    // Once-a-day events alert at once, since they are seen only once per day.
    const uint32_t outage = TickDiff(now, e.LastInOrdnungTime.load());
    if (outage > static_cast<uint32_t>(e.Ausfallzeit) || !e.Pruefzeit.empty()) {
      log_.WriteDebugLog("sprung 2.1 in doworkingstexte");
      // Backdating by Ausfallzeit shortens the first repeat. With Ausfallzeit 300000 and a repeat
      // time of 600000, the first repeat comes 300000 ms after the alert.
      e.Mail_sended_Time.store(now - static_cast<uint32_t>(e.Ausfallzeit));
      e.Mail_sended.store(true);
      Send(n, expand(e.FehlerText_Kurz), expand(e.FehlerText_Lang));
      log_.WriteToEventLogfile(e, '1', expand);
    }
  } else if (ausfall && e.Mail_sended.load()) {
    log_.WriteDebugLog("sprung 3.0 in doworkingstexte");
    // A repeat time of -1 or 0 sends no repeats. Any other negative value repeats at every
    // evaluation. A positive value repeats once that many ms have passed since Mail_sended_Time.
    const int32_t w = e.Wiederholungszeit;
    if (w != -1 && w != 0 &&
        (w < 0 || TickDiff(now, e.Mail_sended_Time.load()) >= static_cast<uint32_t>(w))) {
      log_.WriteDebugLog("sprung 3.1 in doworkingstexte");
      e.Mail_sended_Time.store(now);
      Send(n, expand(e.WiederholungText_Kurz), expand(e.WiederholungText_Lang));
      log_.WriteToEventLogfile(e, 'W', expand);
    }
  }
  // Only a good result moves this time, so outage length always counts from the last check without
  // outage.
  if (!ausfall) e.LastInOrdnungTime.store(now);
}

// Replacements run one after another on the growing text, so an inserted value that contains a
// later placeholder is expanded as well.
std::string Engine::ReplacePlaceholders(std::string_view text, int n) const {
  const TServiceEvent& e = *events_.at(static_cast<size_t>(n));
  std::string s(text);
  s = ReplaceAll(s, "%STATUSURL%", values_.status_url);
  s = ReplaceAll(s, "%BEFEHL%", e.Befehl);
  s = ReplaceAll(s, "%PARAM1%", e.Param1);
  s = ReplaceAll(s, "%PARAM2%", e.Param2);
  s = ReplaceAll(s, "%PARAM3%", e.Param3);
  s = ReplaceAll(s, "%PARAM4%", e.Param4);
  s = ReplaceAll(s, "%STANDORTNAME%", values_.site_name);
  s = ReplaceAll(s, "%SENSORNAME%", e.Name);
  s = ReplaceAll(s, "%AUSFALLTRIGGER.MIN%",
                 std::to_string(RoundedMinutes(static_cast<uint32_t>(e.Ausfallzeit))));
  s = ReplaceAll(s, "%HOSTNAME%", values_.host_name);
  s = ReplaceAll(s, "%HOSTIP%", values_.host_ip);
  s = ReplaceAll(s, "%WERT1%", e.wert1.Get());
  // Minutes since the last good check, taken when the text is expanded.
  s = ReplaceAll(
      s, "%AUSFALLZEIT.MIN%",
      std::to_string(RoundedMinutes(TickDiff(clock_.TickCount(), e.LastInOrdnungTime.load()))));
  return s;
}

}  // namespace vx
