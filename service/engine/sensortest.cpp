/*
 * Runs one sensor once outside the cycle by building a throwaway setup around the real Engine.
 * That setup is a log with logging off, a mailer without servers and a one-event list. CheckEvent
 * is then called for that event. The outcome is read back from the event's fields rather than from
 * a return value.
 */
#include "service/engine/sensortest.h"

namespace vx {

bool IsSensorTestKeyword(std::string_view keyword) {
  // The same nine keywords that DefaultSensors registers; the order makes no difference here.
  for (std::string_view k : {"CheckPing", "CheckDriveSpace", "CheckRegistry", "TryTCPSocket",
                             "CheckCommand", "CheckRelaisHub", "CheckDirectory",
                             "CheckPercentRAMUsage", "CheckService"}) {
    if (keyword == k) return true;
  }
  return false;
}

SensorTestResult RunSensorTest(std::string_view keyword, const std::array<std::string, 4>& params,
                               bool invert, const SensorTable& sensors, const Clock& clock) {
  ServiceLog log(clock);
  log.SetNoLog(true);
  Mailer mailer(log, {}, "", MailOptions{10000, 10000, [](int) {}});
  TServiceEventListe events;
  auto e = std::make_unique<TServiceEvent>();
  e->Befehl = std::string(keyword);
  e->Param1 = params[0];
  e->Param2 = params[1];
  e->Param3 = params[2];
  e->Param4 = params[3];
  e->invertEvent_1 = invert;
  e->Mail_Server_Num.clear();
  e->Ausfallzeit = 0;
  // Ten seconds back, so that an outage takes the alert branch at once.
  const uint32_t before = clock.TickCount() - 10000;
  // With Ausfallzeit 0, the outage measured from here is about 10000, which exceeds 0 and takes
  // the alert branch.
  e->LastInOrdnungTime.store(before);
  events.push_back(std::move(e));

  Engine engine(events, log, mailer, clock, PlaceholderValues{}, sensors);
  engine.CheckEvent(0);
  SensorTestResult r;
  // Only a result without outage stores a new LastInOrdnungTime, so an unchanged value means
  // outage. A sensor that threw or gave no result also reads as outage.
  r.outage = events[0]->LastInOrdnungTime.load() == before;
  r.wert1 = events[0]->wert1.Get();
  r.fehlerruecktext = events[0]->fehlerruecktext.Get();
  return r;
}

// Example: a good result with value "42" gives "TRUE\r", the escaped "42", "\r", the escaped error
// text and "\r".
std::string SensorTestAnswer(const SensorTestResult& r) {
  return std::string(r.outage ? "FALSE" : "TRUE") + "\r" + EscapeAnswerText(r.wert1) + "\r" +
         EscapeAnswerText(r.fehlerruecktext) + "\r";
}

}  // namespace vx
