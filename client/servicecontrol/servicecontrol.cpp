#include "client/servicecontrol/servicecontrol.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <memory>

#include "client/common/ansi.h"
#include "client/context/context.h"
#include "client/servicecontrol/progresswindow.h"
#include "client/ui/messages.h"
#include "platform/servicemanager.h"

namespace vx::client {
namespace {

// The wait after the request follows the service through its pending states; a service that
// hangs in one of them is given this long before the closing poll decides.
constexpr int kPendingLimitMs = 30000;
// The closing poll, for a request that failed or a state that did not arrive.
constexpr int kPollLimitMs = 10000;
constexpr int kPollStepMs = 100;

std::unique_ptr<ServiceManager> OpenManager(const QString& machine) {
  if (machine.isEmpty()) return OpenLocalServiceManager();
  return OpenRemoteServiceManager(ToAnsi(machine));
}

bool IsPending(int state) {
  return state == static_cast<int>(ServiceState::kStartPending) ||
         state == static_cast<int>(ServiceState::kStopPending) ||
         state == static_cast<int>(ServiceState::kContinuePending) ||
         state == static_cast<int>(ServiceState::kPausePending);
}

// The state of a local service, or false when it cannot be asked.
bool QueryLocalState(const QString& name, ServiceState* state) {
  ServiceStatus status;
  if (!OpenLocalServiceManager()->QueryStatus(ToAnsi(name), &status).ok()) return false;
  *state = status.state;
  return true;
}

// `start`: wait for running, else for stopped.
bool ServiceWait(const QString& machine, const QString& name, bool start) {
  ProgressWindow& window = ProgressWindow::Instance();
  window.SetText(start ? QStringLiteral("Dienst wird gestartet...")
                       : QStringLiteral("Dienst wird beendet..."));
  QCoreApplication::processEvents();
  const int goal = static_cast<int>(start ? ServiceState::kRunning : ServiceState::kStopped);
  std::unique_ptr<ServiceManager> manager = OpenManager(machine);
  window.SetProgress(0);
  QElapsedTimer t0;
  t0.start();
  const std::string service = ToAnsi(name);
  int s = 0;  // the last state read; none yet
  ServiceStatus status;
  Status request = start ? manager->Start(service) : manager->Stop(service);
  if (request.ok() && manager->QueryStatus(service, &status).ok()) {
    s = static_cast<int>(status.state);
    // Ends on any state that is not pending too: a service that drops to stopped during a
    // start will not get any further by waiting.
    while (s != goal && IsPending(s) && t0.elapsed() < kPendingLimitMs) {
      QThread::msleep(10);
      window.SetProgress(static_cast<int>(t0.elapsed()));
      QCoreApplication::processEvents();
      if (!manager->QueryStatus(service, &status).ok()) break;
      s = static_cast<int>(status.state);
    }
  }
  if (s != goal) {
    // A start counts only when the service is seen running: a service that is not installed,
    // or a manager that cannot be asked, is no successful start.
    QElapsedTimer poll;
    poll.start();
    while (true) {
      window.SetProgress(static_cast<int>(t0.elapsed()));
      QCoreApplication::processEvents();
      ServiceState now;
      if (start ? QueryLocalState(name, &now) && now == ServiceState::kRunning
                : !IsServiceRunning(name)) {
        return true;
      }
      if (poll.elapsed() >= kPollLimitMs) break;
      QThread::msleep(kPollStepMs);
    }
  }
  window.SetText(ServiceStateText(s));
  return s == goal;
}

}  // namespace

bool IsServiceInstalled(const QString& name) {
  try {
    ServiceStatus status;
    return OpenLocalServiceManager()->QueryStatus(ToAnsi(name), &status).ok();
  } catch (...) {
    return false;
  }
}

bool IsServiceRunning(const QString& name) {
  try {
    ServiceState state;
    if (!QueryLocalState(name, &state)) return true;
    return state == ServiceState::kRunning;
  } catch (...) {
    return true;
  }
}

QString ServiceStateText(int state) {
  switch (state) {
    case 1:
      return QStringLiteral("Dienst gestoppt.");
    case 2:
      return QStringLiteral("Dienst wird gestartet.");
    case 3:
      return QStringLiteral("Dienst wird gestoppt.");
    case 4:
      return QStringLiteral("Dienst gestartet.");
    case 5:
      return QStringLiteral("Dienst wird weitergeführt.");
    case 6:
      return QStringLiteral("Dienst wird pausiert.");
    case 7:
      return QStringLiteral("Dienst pausiert.");
    default:
      return QStringLiteral("Dienststatus unbekannt.");
  }
}

bool ServiceStartWait(const QString& machine, const QString& name) {
  try {
    return ServiceWait(machine, name, /*start=*/true);
  } catch (...) {
    return false;
  }
}

bool ServiceStopWait(const QString& machine, const QString& name) {
  try {
    return ServiceWait(machine, name, /*start=*/false);
  } catch (...) {
    return false;
  }
}

bool ServiceControl(const QString& machine, const QString& name, const QString& action) {
  ProgressWindow& window = ProgressWindow::Instance();
  window.SetAction(action);
  window.Begin();
  bool ok = false;
  if (action == QLatin1String("start")) {
    ok = ServiceStartWait(machine, name);
  } else if (action == QLatin1String("stop")) {
    ok = ServiceStopWait(machine, name);
  } else if (action == QLatin1String("restart")) {
    // The start is tried even when the stop failed; only both make a restart.
    const bool stopped = ServiceStopWait(machine, name);
    const bool started = ServiceStartWait(machine, name);
    ok = stopped && started;
  }
  window.End();
  return ok;
}

namespace {

// Starts the prepared process and waits for its end, processing window events; false (after
// the message "Fehler: " + reason) when it cannot be started.
bool StartAndWait(QWidget* owner, QProcess& process) {
  process.start();
  if (!process.waitForStarted(-1)) {
    // Qt names the call that failed in front of the system's text ("execvp: ...").
    QString reason = process.errorString();
    const qsizetype colon = reason.indexOf(QStringLiteral(": "));
    if (reason.startsWith(QStringLiteral("exec")) && colon > 0) reason = reason.mid(colon + 2);
    Messages::Show(owner, QStringLiteral("Fehler: ") + reason);
    return false;
  }
  while (process.state() != QProcess::NotRunning) {
    process.waitForFinished(50);
    QCoreApplication::processEvents();
  }
  return true;
}

// The service program confirms an installation switch with one line on its terminal, which a
// desktop user never sees: the client shows that line instead, the exit status choosing the
// symbol, since the program's wording differs between success and failure only in text.
void RunInstallationSwitch(QWidget* owner, const QString& program, const QString& which) {
  QProcess process;
  process.setProgram(program);
  process.setArguments({which});
  process.setProcessChannelMode(QProcess::MergedChannels);
  if (!StartAndWait(owner, process)) return;
  const QString said = QString::fromUtf8(process.readAll()).trimmed();
  const bool ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  if (ok) {
    if (!said.isEmpty()) Messages::Show(owner, said, MessageKind::kInformation);
    return;
  }
  QString text = said;
  if (text.isEmpty()) {
    text = process.exitStatus() == QProcess::NormalExit
               ? QStringLiteral("Fehler: VigilantixExe %1 endete mit Code %2")
                     .arg(which)
                     .arg(process.exitCode())
               : QStringLiteral("Fehler: VigilantixExe %1 wurde abgebrochen").arg(which);
  }
  Messages::Show(owner, text, MessageKind::kError);
}

}  // namespace

bool RunAndWait(QWidget* owner, const QString& file, const QStringList& args) {
  QProcess process;
  process.setProgram(file);
  process.setArguments(args);
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  return StartAndWait(owner, process);
}

void RunInstallButton(QWidget* owner, const QString& caption, const QString& base_dir) {
  try {
    const QString name = QString::fromLatin1(kServiceName);
    const QString program = QDir(base_dir).filePath(QStringLiteral("VigilantixExe"));
    if (caption == QStringLiteral("Dienst installieren")) {
      RunInstallationSwitch(owner, program, QStringLiteral("/install"));
    } else if (caption == QStringLiteral("Dienst deinstallieren")) {
      if (IsServiceRunning(name)) ServiceControl(QString(), name, QStringLiteral("stop"));
      if (IsServiceRunning(name)) {
        Messages::Show(owner, QStringLiteral("Dienst ist nicht im Status beendet!"));
        return;
      }
      RunInstallationSwitch(owner, program, QStringLiteral("/uninstall"));
    }
  } catch (...) {
  }
}

void RunStartButton(QWidget* owner, const QString& caption) {
  try {
    const QString name = QString::fromLatin1(kServiceName);
    if (caption == QStringLiteral("Dienst starten")) {
      const bool ok = ServiceControl(QString(), name, QStringLiteral("start"));
      Messages::Show(owner,
                     ok ? QStringLiteral("erfolgreich") : QStringLiteral("Fehler beim Starten!"));
    } else if (caption == QStringLiteral("Dienst beenden")) {
      const bool ok = ServiceControl(QString(), name, QStringLiteral("stop"));
      Messages::Show(owner,
                     ok ? QStringLiteral("erfolgreich") : QStringLiteral("Fehler beim beenden!"));
    }
  } catch (...) {
  }
}

}  // namespace vx::client
