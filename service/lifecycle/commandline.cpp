#include "service/lifecycle/commandline.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/codepage.h"
#include "platform/fspath.h"
#include "platform/instancelock.h"
#include "platform/servicemanager.h"
#include "service/lifecycle/registrykeys.h"
#include "service/lifecycle/vigilantix.h"
#include "shared/handoff.h"

namespace vx {
namespace {

// Beside the program, so every installation has its own; held for the life of the service.
constexpr std::string_view kInstanceLockFile = "VigilantixExe.lock";

// "/install", "-INSTALL", "/Install" ...: a leading "/" or "-" and the word in any case.
bool HasSwitch(const std::vector<std::string>& args, std::string_view word) {
  for (const std::string& a : args) {
    if (a.size() == word.size() + 1 && (a[0] == '/' || a[0] == '-') &&
        Cp1252EqualsIgnoreCase(std::string_view(a).substr(1), word)) {
      return true;
    }
  }
  return false;
}

void Say(bool silent, bool error, const std::string& cp1252_text) {
  if (silent) return;
  std::string line = Cp1252ToUtf8(cp1252_text) + "\n";
  std::fputs(line.c_str(), error ? stderr : stdout);
}

}  // namespace

ServiceConfig VigilantixServiceConfig(const std::string& dir) {
  ServiceConfig c;
  c.name = std::string(kProductName);
  c.display_name = std::string(kProductName);
  c.binary_path = dir + (dir.empty() || dir.back() != '/' ? "/" : "") + "VigilantixExe";
  c.start_type = StartType::kAutomatic;
  return c;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  if (!args.empty() && args[0] == "/getversion") {
    cl.mode = ProgramMode::kGetVersion;
  } else if (!args.empty() && args[0] == "/executecmd") {
    cl.mode = ProgramMode::kExecuteCmd;
  } else if (HasSwitch(args, "INSTALL")) {
    cl.mode = ProgramMode::kInstall;
  } else if (HasSwitch(args, "UNINSTALL")) {
    cl.mode = ProgramMode::kUninstall;
  } else if (!args.empty()) {
    // A mistyped switch or a lone "/silent" would otherwise start a second service by hand.
    cl.mode = ProgramMode::kUsage;
  }
  cl.silent = HasSwitch(args, "SILENT");
  return cl;
}

std::string UsageText() {
  return "usage: VigilantixExe                       run as the service\n"
         "       VigilantixExe /install [/silent]    register the service\n"
         "       VigilantixExe /uninstall [/silent]  remove the service\n"
         "       VigilantixExe /getversion           write the version for the client\n"
         "       VigilantixExe /executecmd           carry out the client's request\n"
         "/install, /uninstall and /silent may stand anywhere, in any letter case and with \"-\"\n"
         "instead of \"/\"; /getversion and /executecmd only first and exactly as shown.\n";
}

int RunInstall(bool silent) {
  const std::string name(kProductName);
  Status s = OpenLocalServiceManager()->Install(
      VigilantixServiceConfig(ServiceEnvironmentFromProcess().own_dir));
  if (!s.ok()) {
    Say(silent, true,
        "Service \"" + name + "\" konnte nicht installiert werden; Fehler: \"" +
            FromSystemPath(s.message()) + "\"");
    return 1;
  }
  WriteServerVersion();  // after installation, as at every start
  Say(silent, false, "Service erfolgreich installiert");
  return 0;
}

int RunUninstall(bool silent) {
  const std::string name(kProductName);
  Status s = OpenLocalServiceManager()->Uninstall(name);
  if (!s.ok()) {
    Say(silent, true,
        "Service \"" + name + "\" konnte nicht deinstalliert werden; Fehler: \"" +
            FromSystemPath(s.message()) + "\"");
    return 1;
  }
  RemoveRegistryKey();
  Say(silent, false, "Service erfolgreich deinstalliert");
  return 0;
}

int RunService() {
  // Before anything another instance would notice: a second check cycle would alert twice
  // and its stop would mail "Stopped" while the first still runs.
  ServiceEnvironment env = ServiceEnvironmentFromProcess();
  InstanceLock instance;
  const Status locked =
      InstanceLock::Acquire(env.own_dir + std::string(kInstanceLockFile), &instance);
  if (locked.code() == Status::Code::kBusy) {
    std::fprintf(stderr, "VigilantixExe: another instance already runs for %s\n",
                 env.own_dir.c_str());
    return 1;
  }
  if (!locked.ok()) {
    // A guard that cannot be set up must not keep the checks from running.
    std::fprintf(stderr, "VigilantixExe: cannot take the instance lock (%s); running without it\n",
                 locked.message().c_str());
  }

  // The stop request is taken by a thread of its own, as a service control would be, so a
  // long check cycle on the main thread never delays it. Blocked before any thread exists,
  // so no other thread takes these signals.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  MainLoop loop;
  TVigilantix service(std::move(env), loop);

  std::mutex mu;
  std::condition_variable started_cv;
  bool started = false;
  std::thread control([&] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    {
      std::unique_lock<std::mutex> lock(mu);
      started_cv.wait(lock, [&] { return started; });
    }
    try {
      if (SystemIsShuttingDown()) {
        service.ServiceShutdown();
      } else {
        ReportServiceState(ServiceState::kStopPending);
        service.ServiceStop();
      }
    } catch (...) {
    }
    // Workers and a tick's wait may still be running; they end with the process rather
    // than hold up the stop. Every log line is already on disk.
    std::fflush(nullptr);
    _exit(0);
  });

  try {
    service.ServiceStart();
  } catch (...) {
    // The service counts as running whatever a start step did.
  }
  ReportServiceState(ServiceState::kRunning);
  {
    std::lock_guard<std::mutex> lock(mu);
    started = true;
  }
  started_cv.notify_all();
  loop.Run();
  control.join();
  return 0;
}

}  // namespace vx
