// Evaluation of one event: is its sensor due, what did it find, and what follows from that
// for the alert, repeat and recovery mails and the logs.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "service/log/servicelog.h"
#include "service/mail/mailer.h"
#include "service/sensors/sensors.h"
#include "shared/events.h"

namespace vx {

using SensorFn = std::function<SensorResult(TServiceEvent&)>;
// Sensor keywords in the order they are asked for; at most one matches an event.
using SensorTable = std::vector<std::pair<std::string, SensorFn>>;

// The sensors this build offers, in their fixed order.
SensorTable DefaultSensors(const SensorContext& ctx);

// Values the placeholders take from outside the event, fixed at service start.
struct PlaceholderValues {
  std::string status_url;
  std::string site_name;
  std::string host_name;
  std::string host_ip;
};

class Engine {
 public:
  Engine(TServiceEventListe& events, ServiceLog& log, Mailer& mailer, const Clock& clock,
         PlaceholderValues values, SensorTable sensors);

  // Runs the event's sensor when due and evaluates the result. Never throws; evaluations of
  // one event run one after the other.
  void CheckEvent(int n);
  bool HaveToWork(std::string_view keyword, int n);
  void doworkingstexte(bool ok, int n);
  std::string ReplacePlaceholders(std::string_view text, int n) const;

 private:
  void Send(int n, const std::string& subject, const std::string& body);

  TServiceEventListe& events_;
  ServiceLog& log_;
  Mailer& mailer_;
  const Clock& clock_;
  PlaceholderValues values_;
  SensorTable sensors_;
};

// Minutes of a millisecond count, rounded to the nearest whole number, halves to even.
uint32_t RoundedMinutes(uint32_t ms);

}  // namespace vx
