/*
 * Builds a Prometheus text-format page from the event list and the service counters. BuildMetrics
 * first copies what it needs from each event into a small sample inside ReadEvents' callback. It
 * then reads the service metrics and writes every family as HELP, TYPE and samples. Per-event
 * samples carry the escaped event name and its position in the list as labels. Values are
 * formatted by to_chars, and the event value comes from the leading number of the sensor's last
 * value text. Families with nothing to report keep their header and omit the sample.
 */
#include "service/http/metrics.h"

#include <charconv>
#include <vector>

#include "platform/codepage.h"

namespace vx {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// to_chars writes the shortest text that reads back as the same double; "NaN" appears only if the
// buffer is too small.
std::string Number(double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("NaN");
}

void Family(std::string& out, std::string_view name, std::string_view type, std::string_view help) {
  out.append("# HELP ").append(name).append(" ").append(help).append("\n");
  out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

void Sample(std::string& out, std::string_view name, std::string_view labels,
            std::string_view value) {
  out.append(name).append(labels).append(" ").append(value).append("\n");
}

// A copy of one event's reportable state, so the page can be written after the list's callback has
// returned.
struct EventSample {
  std::string labels;
  bool alert = false;
  double outage_seconds = 0;
  std::optional<double> value;
};

}  // namespace

// Accepts an optional minus, digits, and a fraction only when a digit follows the point. Examples:
// "12.5 GB" gives 12.5, "-3" gives -3 and "12." gives 12. Neither ".5" nor "+1" gives a number.
std::optional<double> LeadingNumber(std::string_view wert1) {
  size_t i = 0;
  if (i < wert1.size() && wert1[i] == '-') ++i;
  const size_t digits_from = i;
  while (i < wert1.size() && IsDigit(wert1[i])) ++i;
  if (i == digits_from) return std::nullopt;
  if (i + 1 < wert1.size() && wert1[i] == '.' && IsDigit(wert1[i + 1])) {
    ++i;
    while (i < wert1.size() && IsDigit(wert1[i])) ++i;
  }
  double v = 0;
  auto [ptr, ec] = std::from_chars(wert1.data(), wert1.data() + i, v);
  // from_chars must consume exactly the scanned prefix, or no number is reported.
  if (ec != std::errc() || ptr != wert1.data() + i) return std::nullopt;
  return v;
}

// Label values must be UTF-8 with backslash, quote and newline escaped. Example: the name a"b
// becomes a\"b.
std::string MetricsLabelValue(std::string_view cp1252) {
  std::string out;
  for (char c : Cp1252ToUtf8(cp1252)) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string BuildMetrics(const StatusSource& source, const Clock& clock) {
  std::vector<EventSample> events;
  source.ReadEvents([&](const TServiceEventListe& liste) {
    // One tick reading for all events, so their outage seconds are measured from the same moment.
    const uint32_t now = clock.TickCount();
    events.reserve(liste.size());
    for (size_t i = 0; i < liste.size(); ++i) {
      const TServiceEvent& e = *liste[i];
      EventSample s;
      // Names need not be unique; the position tells two alike apart.
      s.labels = "{event=\"" + MetricsLabelValue(e.Name) + "\",position=\"" +
                 std::to_string(i + 1) + "\"}";
      s.alert = e.Mail_sended.load();
      if (e.lastausfallaktiv.load() == 1) {
        // Example: a last good check 90000 ticks ago gives 90 seconds; events not in outage report
        // 0.
        s.outage_seconds = TickDiff(now, e.LastInOrdnungTime.load()) / 1000.0;
      }
      s.value = LeadingNumber(e.wert1.Get());
      events.push_back(std::move(s));
    }
  });
  // Read after the event list and outside its callback, so the counters may be slightly newer than
  // the events.
  const ServiceMetrics m = source.Metrics();

  std::string out;
  Family(out, "vigilantix_event_alert", "gauge",
         "1 while the event stands in alert (alert mail out, no recovery yet), else 0.");
  for (const EventSample& s : events) {
    Sample(out, "vigilantix_event_alert", s.labels, s.alert ? "1" : "0");
  }
  Family(out, "vigilantix_event_outage_seconds", "gauge",
         "Seconds since the last check without outage while the event's sensor reports one, "
         "else 0.");
  for (const EventSample& s : events) {
    Sample(out, "vigilantix_event_outage_seconds", s.labels, Number(s.outage_seconds));
  }
  Family(out, "vigilantix_event_value", "gauge",
         "The number the sensor's last value begins with; no sample when it begins with none.");
  for (const EventSample& s : events) {
    if (s.value) Sample(out, "vigilantix_event_value", s.labels, Number(*s.value));
  }
  Family(out, "vigilantix_events", "gauge", "Number of loaded events.");
  Sample(out, "vigilantix_events", "", std::to_string(events.size()));
  Family(out, "vigilantix_cycle_duration_seconds", "gauge",
         "Duration of the last check cycle; no sample before the first has ended.");
  // Absent before the first cycle has ended; the family then has a header and no sample.
  if (m.cycle_ms) {
    Sample(out, "vigilantix_cycle_duration_seconds", "", Number(*m.cycle_ms / 1000.0));
  }
  Family(out, "vigilantix_workers_running", "gauge", "Check workers running now.");
  // The workers' global thread count, as opposed to the count of events marked busy.
  Sample(out, "vigilantix_workers_running", "", std::to_string(source.ThreadCount()));
  Family(out, "vigilantix_syslog_received_total", "counter",
         "Syslog messages received since the service started.");
  Sample(out, "vigilantix_syslog_received_total", "", std::to_string(m.syslog_received));
  Family(out, "vigilantix_syslog_stored_total", "counter",
         "Syslog messages written to their files since the service started.");
  Sample(out, "vigilantix_syslog_stored_total", "", std::to_string(m.syslog_stored));
  return out;
}

}  // namespace vx
