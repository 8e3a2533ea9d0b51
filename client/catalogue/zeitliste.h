// The fixed outage and repeat times the client offers, and the one-line form of an event's
// sensor. No widgets: the events view, the event editor and the template wizard share them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared/events.h"

namespace vx::client {

struct TZeit {
  std::string label;  // "1 Minute" ... "24 Stunden"
  int32_t ms;
};

// The 64 entries in index order, from "1 Minute" to "24 Stunden".
const std::vector<TZeit>& Zeitliste();

// The entry closest to `ms`; on a tie the lower index wins.
int NearestZeitIndex(int64_t ms);

// "[leer]" for an unset sensor, else e.g. "CheckPing(server1,500,,)".
std::string SensorText(const TEvent& e);

}  // namespace vx::client
