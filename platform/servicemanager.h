// Registering, starting, stopping and querying background services, and the service's own
// side of that conversation. One interface with two back ends: systemd where it runs the
// machine, and a small built-in manager (a state directory plus detached processes) where it
// does not, which is also what every test uses.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "status.h"

namespace vx {

// The numbers are what the client shows and stores; never renumber.
enum class ServiceState : int {
  kStopped = 1,
  kStartPending = 2,
  kStopPending = 3,
  kRunning = 4,
  kContinuePending = 5,
  kPausePending = 6,
  kPaused = 7,
};

enum class StartType { kAutomatic, kManual, kDisabled };

struct ServiceConfig {
  std::string name;  // "Vigilantix"; letters, digits and "-_.:@", not starting with '-' or '.'
  std::string display_name;  // CP1252 like every text of the service; empty means the name
  std::string binary_path;   // absolute; run without arguments
  StartType start_type = StartType::kAutomatic;
  std::string account = "root";  // runs in its own process, never interactive, no dependencies
  int wait_hint_ms = 5000;

  bool operator==(const ServiceConfig&) const = default;
};

struct ServiceStatus {
  ServiceState state = ServiceState::kStopped;
  int pid = 0;  // 0 when no process runs, or when the back end cannot tell cheaply

  bool operator==(const ServiceStatus&) const = default;
};

class ServiceManager {
 public:
  virtual ~ServiceManager() = default;

  // Fails with a message naming the service when one of that name exists already.
  virtual Status Install(const ServiceConfig& config) = 0;
  // Stops the service first when it runs.
  virtual Status Uninstall(const std::string& name) = 0;
  // Fails when the service is not installed, is disabled or runs already. Returns once the
  // process exists; the service itself reports when it is running.
  virtual Status Start(const std::string& name) = 0;
  // Sends the stop request and returns at once; fails when the service does not run.
  virtual Status Stop(const std::string& name) = 0;
  // NotFound when no such service is installed.
  virtual Status QueryStatus(const std::string& name, ServiceStatus* out) = 0;
  virtual Status QueryConfig(const std::string& name, ServiceConfig* out) = 0;
  // Every service the manager knows, sorted by name.
  virtual Status Enumerate(std::vector<std::pair<std::string, ServiceStatus>>* out) = 0;
};

// systemd when /run/systemd/system exists, else the built-in manager on
// BuiltinServiceStateDir().
std::unique_ptr<ServiceManager> OpenLocalServiceManager();

// `stop_timeout_ms` is how long Uninstall waits for a running service to end after the stop
// request before it kills the service's process group.
std::unique_ptr<ServiceManager> OpenBuiltinServiceManager(const std::string& state_dir,
                                                          int stop_timeout_ms = 10000);

// Units go to `unit_dir`; systemctl is found at VIGILANTIX_SYSTEMCTL when that is set.
std::unique_ptr<ServiceManager> OpenSystemdServiceManager(
    const std::string& unit_dir = "/etc/systemd/system");

// VIGILANTIX_SERVICE_DIR when set, else /var/lib/vigilantix/services.
std::string BuiltinServiceStateDir();

// Sends the stop request unless the service is stopped already, then polls every 50 ms until
// it is. Busy when it still runs after `timeout_ms`.
Status StopAndWait(ServiceManager& manager, const std::string& name, int timeout_ms);

// The built-in manager's part of a machine shutdown: marks the system as stopping (so that
// SystemIsShuttingDown() is true in the services), asks every running service to stop, waits
// up to `timeout_ms` for all of them and removes the mark again. Busy, naming them, when
// some still run after that.
Status BuiltinShutdownAll(const std::string& state_dir, int timeout_ms = 10000);

// The file in the built-in manager's state directory that marks a machine shutdown.
inline constexpr char kBuiltinStoppingMarker[] = "system-stopping";

// --- The service's side: called by the program that runs as a service. ---

// Tells whichever manager started this process how far it is: systemd through NOTIFY_SOCKET,
// the built-in manager through the file named by VIGILANTIX_SERVICE_STATE_FILE. Does nothing
// when neither is set. Safe to call from any thread; never from a signal handler.
void ReportServiceState(ServiceState state);

// True while the machine is going down: systemd reports "stopping" (asked only where systemd
// runs the machine), or the built-in manager that started us has set its stopping mark.
bool SystemIsShuttingDown();

// --- Building blocks, public for the admin command line and for tests. ---

bool IsValidServiceName(const std::string& name);
Status BadServiceName(const std::string& name);
bool HasControlBytes(const std::string& s);
// What every back end demands of a configuration: a valid name, an absolute program path,
// and no line breaks or control characters in the texts that go into its record.
Status CheckServiceConfigBasics(const ServiceConfig& c);

// The words the built-in manager's state files hold: "stopped", "start_pending", "running",
// "stop_pending", "continue_pending", "pause_pending", "paused".
const char* ServiceStateKeyword(ServiceState state);
bool ServiceStateFromKeyword(const std::string& keyword, ServiceState* out);

// systemd's ActiveState of a unit, locally or on a remote host. False for a word not known
// here, which callers report rather than guess a state for.
bool ServiceStateFromActiveState(const std::string& active, ServiceState* out);

// The unit file the systemd back end installs for `config`.
std::string SystemdUnitText(const ServiceConfig& config);

// Runs systemctl (VIGILANTIX_SYSTEMCTL when set) with `args`, no shell, and collects its
// output (`out` may be null); killed after `timeout_ms`. A non-zero exit is an error carrying
// what it printed on stderr, with stdout still in `out`.
Status RunSystemctl(const std::vector<std::string>& args, std::string* out, int timeout_ms = 30000);

// --- Another machine's services, asked for by the service sensor. ---

// The systemd of `host`, asked through
//   ssh -o BatchMode=yes -o ConnectTimeout=5 -- HOST systemctl show ...
// with the program named by VIGILANTIX_SSH (an absolute path) or /usr/bin/ssh, run with the
// clean environment of platform/process: keys and known hosts are those of the account the
// service runs as, and a host that asks for a password or an unknown host key is unreachable.
// Only QueryStatus is supported; everything else fails with InvalidArgument.
//
// QueryStatus fails with IOError exactly when the host's service manager cannot be reached:
// a host that is not usable (below), ssh that cannot be started, exit 255 (no connection, no
// login), systemctl failing there, no answer within 20 s. NotFound: the host has no such
// service. InvalidArgument: a name no service can have.
std::unique_ptr<ServiceManager> OpenRemoteServiceManager(const std::string& host);

// Nothing from a configuration may reach ssh as an option or as more than one word: not empty,
// not starting with '-', printable ASCII without blanks.
bool IsUsableRemoteHost(const std::string& host);

}  // namespace vx
