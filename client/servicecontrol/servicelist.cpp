/*
 * Turns a machine's service listing into picker rows and filters or labels them. LoadServiceList
 * wraps the loading helper so that any failure or exception leaves the list empty with a reason,
 * and FilterServiceList then works only on that kept list.
 */
#include "client/servicecontrol/servicelist.h"

#include "client/common/ansi.h"
#include "platform/servicelisting.h"

namespace vx::client {
namespace {

// Appends to `out` without clearing it; LoadServiceList clears before calling. The machine name is
// passed on in the local 8-bit encoding, while the listed texts come back as UTF-8.
bool Load(const QString& machine, std::vector<ServiceEntry>* out, QString* error) {
  std::vector<ListedService> services;
  Status s = ListServices(ToAnsi(machine), &services);
  if (!s.ok()) {
    *error = FromAnsi(s.message());
    return false;
  }
  auto utf8 = [](const std::string& t) {
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
  };
  for (const ListedService& r : services) {
    out->push_back(
        ServiceEntry{utf8(r.name), utf8(r.display_name), static_cast<int>(r.state), utf8(r.path)});
  }
  return true;
}

}  // namespace

bool LoadServiceList(const QString& machine, std::vector<ServiceEntry>* out, QString* error) {
  out->clear();
  error->clear();
  bool ok = false;
  try {
    ok = Load(machine, out, error);
  } catch (const std::exception& e) {
    *error = QString::fromLocal8Bit(e.what());
  } catch (...) {
    *error = QStringLiteral("unbekannter Fehler");
  }
  // Entries pushed before an exception are dropped, so `out` is empty on every failure.
  if (!ok) out->clear();
  return ok;
}

std::vector<int> FilterServiceList(const std::vector<ServiceEntry>& list, const QString& text) {
  std::vector<int> rows;
  // Case is ignored by comparing capitals: "ssh" becomes "SSH", which "SSHD" (from "sshd")
  // contains, so that entry is kept.
  const QString upper = text.toUpper();
  for (size_t i = 0; i < list.size(); ++i) {
    const ServiceEntry& e = list[i];
    if (upper.isEmpty() || e.name.toUpper().contains(upper) ||
        e.display_name.toUpper().contains(upper) || e.path.toUpper().contains(upper)) {
      // The position in the unfiltered list, so a row's number stays the same whatever filter is
      // applied.
      rows.push_back(static_cast<int>(i));
    }
  }
  return rows;
}

QString PickerStateText(int state) {
  switch (state) {
    case 1:
      return QStringLiteral("Stopped");
    case 2:
      return QStringLiteral("StartPending");
    case 3:
      return QStringLiteral("StopPending");
    case 4:
      return QStringLiteral("Running");
    case 5:
      return QStringLiteral("ContinuePending");
    case 6:
      return QStringLiteral("PausePending");
    case 7:
      return QStringLiteral("Paused");
    default:
      return QStringLiteral("unbekannt");
  }
}

}  // namespace vx::client
