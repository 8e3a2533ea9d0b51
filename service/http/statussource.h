// What the status pages read from the running service.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "shared/benutzer.h"
#include "shared/events.h"

namespace vx {

struct LedColours {
  uint32_t good = 0;
  uint32_t bad = 0;
  uint32_t unlit = 0;
};

// Counts the service keeps for its metrics.
struct ServiceMetrics {
  std::optional<uint32_t> cycle_ms;  // the last check cycle; none before the first ended
  uint64_t syslog_received = 0;
  uint64_t syslog_stored = 0;
};

class StatusSource {
 public:
  virtual ~StatusSource() = default;
  // Calls `read` with the events list; the list does not change shape while `read` runs.
  // Run-time fields of the events do change and are read field by field.
  virtual void ReadEvents(const std::function<void(const TServiceEventListe&)>& read) const = 0;
  virtual int32_t ThreadCount() const = 0;
  virtual std::string Standortname() const = 0;
  // Fixed after the service start.
  virtual const TBenutzerListe& Benutzer() const = 0;
  virtual LedColours Leds() const = 0;
  // A number that grows whenever an evaluation may have changed the events' run-time
  // fields; answers built from them are reused while it stays. Without one, every answer
  // is built anew.
  virtual std::optional<uint64_t> StateGeneration() const { return std::nullopt; }
  virtual ServiceMetrics Metrics() const { return {}; }
};

}  // namespace vx
