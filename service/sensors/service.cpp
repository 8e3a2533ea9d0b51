#include "platform/servicelisting.h"
#include "platform/servicemanager.h"
#include "service/sensors/sensors.h"

namespace vx {

SensorResult CheckService(TServiceEvent& e, const SensorContext& ctx) {
  try {
    // Stays when anything below throws: the check is then abandoned with this text.
    e.fehlerruecktext.Set("Unbekannte Fehler.");
    const std::string& name = e.Param1;
    const std::string& host = e.Param2;
    // The names of this machine are asked locally: the wizard proposes checks on
    // "127.0.0.1", and a machine need not be able to log in to itself over ssh.
    const bool remote = !IsLocalMachineName(host);
    std::unique_ptr<ServiceManager> manager;
    if (remote) {
      manager = OpenRemoteServiceManager(host);
    } else {
      manager = ctx.local_service_manager ? ctx.local_service_manager() : OpenLocalServiceManager();
    }

    // One question answers all three steps: the managers report an unreachable manager as an
    // I/O error, a missing or impossible service as not found or invalid.
    ServiceStatus status;
    const Status s = manager != nullptr ? manager->QueryStatus(name, &status)
                                        : Status::IOError("no service manager");
    if (s.code() == Status::Code::kIOError) {
      e.fehlerruecktext.Set(remote ? "Diensteverwaltung auf Host \"" + host + "\" nicht erreichbar."
                                   : std::string("Lokale Diensteverwaltung nicht erreichbar."));
      return false;
    }
    if (s.IsNotFound() || s.code() == Status::Code::kInvalidArgument) {
      e.fehlerruecktext.Set(remote ? "Dienst \"" + name + "\" auf Host \"" + host +
                                         "\" nicht verf\xFCgbar."
                                   : "Lokaler Dienst \"" + name + "\" nicht verf\xFCgbar.");
      return false;
    }
    e.fehlerruecktext.Set("");
    return s.ok() && status.state == ServiceState::kRunning;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace vx
