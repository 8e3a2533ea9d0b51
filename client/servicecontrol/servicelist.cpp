#include "client/servicecontrol/servicelist.h"

#include <memory>

#include "client/common/ansi.h"
#include "client/servicecontrol/remoteservices.h"
#include "platform/servicemanager.h"

namespace vx::client {
namespace {

bool LoadLocal(std::vector<ServiceEntry>* out, QString* error) {
  std::unique_ptr<ServiceManager> manager = OpenLocalServiceManager();
  std::vector<std::pair<std::string, ServiceStatus>> services;
  Status s = manager->Enumerate(&services);
  if (!s.ok()) {
    *error = FromAnsi(s.message());
    return false;
  }
  for (const auto& [name, status] : services) {
    ServiceConfig config;
    s = manager->QueryConfig(name, &config);
    if (!s.ok()) {
      *error = FromAnsi(s.message());
      return false;
    }
    out->push_back(ServiceEntry{FromAnsi(name), FromAnsi(config.display_name),
                                static_cast<int>(status.state), FromAnsi(config.binary_path)});
  }
  return true;
}

bool LoadRemote(const QString& machine, std::vector<ServiceEntry>* out, QString* error) {
  std::vector<RemoteService> services;
  Status s = ListRemoteServices(ToAnsi(machine), &services);
  if (!s.ok()) {
    *error = FromAnsi(s.message());
    return false;
  }
  for (const RemoteService& r : services) {
    out->push_back(ServiceEntry{
        QString::fromStdString(r.name),
        QString::fromUtf8(r.description.data(), static_cast<qsizetype>(r.description.size())),
        r.state, QString::fromUtf8(r.path.data(), static_cast<qsizetype>(r.path.size()))});
  }
  return true;
}

}  // namespace

bool LoadServiceList(const QString& machine, std::vector<ServiceEntry>* out, QString* error) {
  out->clear();
  error->clear();
  bool ok = false;
  try {
    ok = machine.isEmpty() ? LoadLocal(out, error) : LoadRemote(machine, out, error);
  } catch (const std::exception& e) {
    *error = QString::fromLocal8Bit(e.what());
  } catch (...) {
    *error = QStringLiteral("unbekannter Fehler");
  }
  if (!ok) out->clear();
  return ok;
}

std::vector<int> FilterServiceList(const std::vector<ServiceEntry>& list, const QString& text) {
  std::vector<int> rows;
  const QString upper = text.toUpper();
  for (size_t i = 0; i < list.size(); ++i) {
    const ServiceEntry& e = list[i];
    if (upper.isEmpty() || e.name.toUpper().contains(upper) ||
        e.display_name.toUpper().contains(upper) || e.path.toUpper().contains(upper)) {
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
