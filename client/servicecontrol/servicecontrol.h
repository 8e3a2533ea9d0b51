// Installing, removing, starting and stopping the watcher service from the client, with the
// progress window, and the picker of services for the service sensor. Works on the service
// manager layer (platform/servicemanager): the built-in manager when VIGILANTIX_SERVICE_DIR
// is set, otherwise the system's.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace vx::client {

bool IsServiceInstalled(const QString& name);
// "No" only when the service could be asked and is clearly not running.
bool IsServiceRunning(const QString& name);
QString ServiceStateText(int state);

// Start or stop with the wait that follows, on the progress window's label and bar; true
// when the service ended up running (stopped). machine: empty for this machine.
bool ServiceStartWait(const QString& machine, const QString& name);
bool ServiceStopWait(const QString& machine, const QString& name);

// machine: empty for this machine. action: "start", "stop" or "restart". Shows the progress
// window (TForm3) while it works and processes window events in its waits.
bool ServiceControl(const QString& machine, const QString& name, const QString& action);

// Starts `file` with `args` and waits for it, processing window events; false (after the
// message "Fehler: " + reason) when it cannot be started.
bool RunAndWait(QWidget* owner, const QString& file, const QStringList& args);

// The actions of the main window's two service buttons, chosen by the caption they show
// ("Dienst installieren" / "Dienst deinstallieren"; "Dienst starten" / "Dienst beenden");
// any other caption does nothing. The caller stops its status timer around the call and
// refreshes the status afterwards. `base_dir` holds the service program. What the program
// says about "/install" and "/uninstall" is shown in a message box: information when it
// ended with 0, the error symbol otherwise.
void RunInstallButton(QWidget* owner, const QString& caption, const QString& base_dir);
void RunStartButton(QWidget* owner, const QString& caption);

// The picker (TForm21): true when a service was chosen; `name` and `machine` are then set.
bool SelectService(QString& name, QString& machine);

}  // namespace vx::client
