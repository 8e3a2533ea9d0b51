// The fixed outage and repeat times the client offers, and the one-line form of an event's
// sensor. No widgets: the events view, the event editor and the template wizard share them.
#pragma once

#include <QStringList>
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

// The value of entry `index`; 300000 (five minutes) for an index outside the list.
int32_t ZeitIndexToMs(int index);

// Empties `list` and adds the 64 labels in index order.
void FillZeitliste(QStringList& list);
// The same with "[keine]" (no repeat mails) in front, so entry i + 1 is time entry i.
void FillWiederholungsliste(QStringList& list);

// The entry closest to `ms`; on a tie the lower index wins.
int NearestZeitIndex(int64_t ms);

// The one-line sensor text lives beside the event record, where the command line tool
// reaches it too.
using vx::SensorText;

}  // namespace vx::client
