// The client's start-up: command-line modes, the application-wide state, the windows created
// once in their order, the first-run setup, the login and what follows it.
#pragma once

#include <QString>
#include <QStringList>
#include <string_view>

#include "client/context/context.h"

class QApplication;
class QWidget;

namespace vx::client {

// Only the first argument counts, compared exactly (letter case included).
enum class StartMode { kNormal, kGetVersion, kInitInstall, kUninstall, kUpdateM, kUpdateO };
StartMode ParseStartMode(const QString& first_arg);

// The directory of `program_path` with one trailing '/', doubled separators collapsed.
QString BaseDirOf(const QString& program_path);

// Writes one version value (ClientVersion or tmpClientVersion) of the shared registry key;
// failures are ignored.
void WriteClientVersionValue(std::string_view value_name);

// Deletes the update script an online update leaves behind; errors are ignored.
void RemoveLeftoverUpdateScript(const QString& base_dir);

// "/uninstall": the question about user data, the service stop and the file deletions.
void UninstallCleanup(ClientContext& ctx, QWidget* parent);

// After a login: offers to start the service when it is not running.
void OfferServiceStart(QWidget* parent);

struct StartOptions {
  QString base_dir;  // empty: the directory of the running program
};

// The whole program after QApplication exists: `args` as QCoreApplication::arguments().
// Returns the exit code. With VIGILANTIX_CLIENT_BENCH=1 in the environment the program ends
// as soon as the login window has been shown (for the start-up benchmark).
int RunPultaris(QApplication& app, const QStringList& args, const StartOptions& options = {});

}  // namespace vx::client
