/*
 * Carries out the service subcommand through the ServiceManager that OpenLocalServiceManager
 * returns. install and uninstall work on the Vigilantix service built from the installation
 * directory, while start, stop and status act on a named service, Vigilantix by default. start
 * polls QueryStatus itself and stop goes through StopAndWait, both bounded by kWaitMs. Exit codes:
 * 0 done, 1 failed, 2 wrong call, and 3 or 4 from status only.
 */
#include "tools/vigilantixctl/service_command.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#include "platform/fileio.h"
#include "platform/servicemanager.h"
#include "service/lifecycle/commandline.h"
#include "service/lifecycle/registrykeys.h"
#include "tools/vigilantixctl/admin_common.h"

namespace vx::ctl {
namespace {

constexpr const char* kServiceUsage =
    "usage: vigilantixctl service start|stop|status [NAME]\n"
    "       vigilantixctl [--dir DIR] service install|uninstall\n"
    "NAME defaults to Vigilantix. start and stop wait up to 30 s for the service to get\n"
    "there and succeed when it is there already; status prints the state and exits with 0\n"
    "(running), 3 (not running) or 4 (not installed). install registers DIR/VigilantixExe as\n"
    "the service Vigilantix, started at boot (not now); uninstall stops and removes it and\n"
    "deletes the program's registry values, as VigilantixExe /install and /uninstall do.\n"
    "Where the package installed the service, systemd's unit of the package is used instead.\n";
// Deadline in milliseconds shared by start and stop.
constexpr int kWaitMs = 30000;

int Fail(const std::string& what) {
  std::cerr << "vigilantixctl: " << what << '\n';
  return 1;
}

int Start(ServiceManager& m, const std::string& name) {
  ServiceStatus st;
  Status s = m.QueryStatus(name, &st);
  if (!s.ok()) return Fail(s.ToString());
  // A service that is already running is not started again, and the loop below then ends on its
  // first query.
  if (st.state != ServiceState::kRunning) {
    s = m.Start(name);
    if (!s.ok()) return Fail(s.ToString());
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  // True once the service has been seen outside kStopped; a service already starting at the first
  // query counts at once, so a later kStopped means it ended rather than not yet began.
  bool left_stopped = st.state != ServiceState::kStopped;
  while (true) {
    s = m.QueryStatus(name, &st);
    if (!s.ok()) return Fail(s.ToString());
    if (st.state == ServiceState::kRunning) break;
    // Stopped again after it had begun: the program ended during its start.
    if (st.state == ServiceState::kStopped && left_stopped) {
      return Fail("service " + name + " ended during its start");
    }
    if (st.state != ServiceState::kStopped) left_stopped = true;
    if (std::chrono::steady_clock::now() >= deadline) {
      return Fail("service " + name + " is not running " + std::to_string(kWaitMs) +
                  " ms after the start");
    }
    // Polled every 50 ms until the service runs, ends, or passes the deadline.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::cout << ServiceStateKeyword(st.state) << '\n';
  return 0;
}

int Install(ServiceManager& m, const std::string& dir) {
  const ServiceConfig config = VigilantixServiceConfig(dir);
  // The program must exist before the service manager is asked to register it.
  if (!FileExists(config.binary_path)) return Fail("no program " + config.binary_path);
  const Status s = m.Install(config);
  if (!s.ok()) return Fail(s.ToString());
  WriteServerVersion();  // as /install does, for the client's version check
  std::cout << "installed\n";
  return 0;
}

int Uninstall(ServiceManager& m) {
  // Only the name is taken from this config, so the directory passed in does not matter here.
  const Status s = m.Uninstall(VigilantixServiceConfig("/").name);
  if (!s.ok()) return Fail(s.ToString());
  RemoveRegistryKey();
  std::cout << "uninstalled\n";
  return 0;
}

}  // namespace

int RunServiceCommand(const std::string& dir, const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    std::fputs(kServiceUsage, stdout);
    return 0;
  }
  const bool setup = !args.empty() && (args[0] == "install" || args[0] == "uninstall");
  // install and uninstall take no further word, the others at most a NAME: "service install X" or
  // "service start a b" is a wrong call with exit 2.
  if (args.empty() || (setup && args.size() != 1) || args.size() > 2 ||
      (!setup && args[0] != "start" && args[0] != "stop" && args[0] != "status")) {
    std::fputs(kServiceUsage, stderr);
    return 2;
  }
  std::unique_ptr<ServiceManager> m = OpenLocalServiceManager();
  if (args[0] == "install") return Install(*m, dir);
  if (args[0] == "uninstall") return Uninstall(*m);
  const std::string name = args.size() == 2 ? args[1] : "Vigilantix";
  // The name is checked before start, stop or status reaches the manager.
  if (!IsValidServiceName(name)) return Fail(BadServiceName(name).ToString());
  if (args[0] == "start") return Start(*m, name);
  if (args[0] == "stop") {
    const Status s = StopAndWait(*m, name, kWaitMs);
    if (!s.ok()) return Fail(s.ToString());
    std::cout << ServiceStateKeyword(ServiceState::kStopped) << '\n';
    return 0;
  }
  ServiceStatus st;
  const Status s = m->QueryStatus(name, &st);
  // NotFound gets exit 4 and is tested before the other errors, which give 1.
  if (s.IsNotFound()) {
    std::cout << "not installed\n";
    return 4;
  }
  if (!s.ok()) return Fail(s.ToString());
  std::cout << ServiceStateKeyword(st.state) << '\n';
  return st.state == ServiceState::kRunning ? 0 : 3;
}

}  // namespace vx::ctl
