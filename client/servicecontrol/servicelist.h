// The services the picker lists: loaded once per refresh from this machine's service manager
// or another machine's systemd, then filtered without asking the machine again.
#pragma once

#include <QString>
#include <vector>

namespace vx::client {

struct ServiceEntry {
  QString name;
  QString display_name;
  int state = 0;  // 1 stopped ... 7 paused
  QString path;   // the service's program file
};

// machine: empty for this machine. False with the reason in `error` when anything fails;
// `out` is then empty.
bool LoadServiceList(const QString& machine, std::vector<ServiceEntry>* out, QString* error);

// The positions (from 0) of the entries whose name, display name or program path contains
// `text`, compared in capitals; every position for an empty text.
std::vector<int> FilterServiceList(const std::vector<ServiceEntry>& list, const QString& text);

// "Stopped" ... "Paused", "unbekannt" for a number outside the table.
QString PickerStateText(int state);

}  // namespace vx::client
