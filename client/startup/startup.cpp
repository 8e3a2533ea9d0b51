#include "client/startup/startup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <memory>

#include "client/common/ansi.h"
#include "client/eventeditor/eventform.h"
#include "client/firstrun/firstrundialog.h"
#include "client/login/logindialog.h"
#include "client/mailtexts/mailtextform.h"
#include "client/mailtexts/mailzielform.h"
#include "client/mailtexts/platzhalterform.h"
#include "client/mainwindow/mainwindow.h"
#include "client/sensordialog/sensorform.h"
#include "client/sensordialog/sensortypeform.h"
#include "client/servicecontrol/servicecontrol.h"
#include "client/styles/styles.h"
#include "client/ui/messages.h"
#include "client/ui/translations.h"
#include "client/ui/windowset.h"
#include "platform/registry.h"
#include "shared/handoff.h"

namespace vx::client {

StartMode ParseStartMode(const QString& first_arg) {
  if (first_arg == QLatin1String("/getversion")) return StartMode::kGetVersion;
  if (first_arg == QLatin1String("/initinstall")) return StartMode::kInitInstall;
  if (first_arg == QLatin1String("/uninstall")) return StartMode::kUninstall;
  if (first_arg == QLatin1String("/update_m")) return StartMode::kUpdateM;
  if (first_arg == QLatin1String("/update_o")) return StartMode::kUpdateO;
  return StartMode::kNormal;
}

QString BaseDirOf(const QString& program_path) {
  QString dir = QFileInfo(program_path).absolutePath();
  if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  while (dir.contains(QLatin1String("//"))) dir.replace(QLatin1String("//"), QLatin1String("/"));
  return dir;
}

void WriteClientVersionValue(std::string_view value_name) {
  try {
    std::unique_ptr<RegistryStore> store;
    if (!RegistryStore::Open(RegistryStore::DefaultPath(), &store).ok()) return;
    (void)store->WriteValue(kHandoffHive, kHandoffKey, value_name,
                            RegValue::String(std::string(kVersion)));
  } catch (...) {
  }
}

void RemoveLeftoverUpdateScript(const QString& base_dir) {
  const QString script = base_dir + QStringLiteral("UpdateBatch.bat");
  if (QFileInfo(script).isFile()) QFile::remove(script);
}

namespace {

// Plain files in `dir` matching one of `patterns` (letter case ignored, as file names of an
// installation always were); directories are skipped, files that resist are left.
void DeleteMatching(const QString& dir, const QStringList& patterns) {
  QDir d(dir);
  d.setNameFilters(patterns);
  d.setFilter(QDir::Files | QDir::Hidden | QDir::System);
  for (const QFileInfo& fi : d.entryInfoList()) {
    if (fi.isDir()) continue;
    QFile::remove(fi.absoluteFilePath());
  }
}

}  // namespace

void UninstallCleanup(ClientContext& ctx, QWidget* parent) {
  try {
    const bool alles =
        Messages::AskJaNein(parent, QStringLiteral("Sollen alle Benutzerdaten gelöscht werden?"));
    ServiceControl(QString(), QLatin1String(kServiceName), QStringLiteral("stop"));
    if (alles) {
      ClientReadKonfig(ToNativePath(ctx.base_dir), KonfigBereich::kAlles, ctx.konfig);
      for (std::string_view file : {kEventsFile, kBenutzerFile, kKonfigFile}) {
        QFile::remove(ctx.base_dir + FromAnsi(file));
      }
      const QString main_log = FromAnsi(ctx.konfig.MainLogFile);
      if (!main_log.isEmpty() && QFileInfo(main_log).isFile()) QFile::remove(main_log);
      DeleteMatching(ctx.base_dir, {QStringLiteral("*.log")});
    }
    DeleteMatching(ctx.base_dir, {QStringLiteral("*.bak"), QStringLiteral("*.txt"),
                                  QStringLiteral("*.tmp"), QStringLiteral("*.pdf")});
  } catch (...) {
  }
}

void OfferServiceStart(QWidget* parent) {
  try {
    const QString name = QLatin1String(kServiceName);
    if (IsServiceRunning(name)) return;
    if (!Messages::AskJaNein(parent,
                             QStringLiteral("Der Dienst Vigilantix ist noch nicht gestartet.\r\n"
                                            "Soll er jetzt gestartet werden?"))) {
      return;
    }
    if (!ServiceControl(QString(), name, QStringLiteral("start"))) {
      Messages::Show(parent, QStringLiteral("Fehler beim Start des Dienstes..."));
    }
  } catch (...) {
  }
}

// The editors live as long as the client and keep what they were given between openings;
// made here once, before anyone can open them.
static void CreateEditorWindows(ClientContext& ctx) {
  Window<EventForm>(ctx);
  Window<SensorForm>(ctx);
  Window<SensorTypeForm>(ctx);
  Window<MailTextForm>(ctx);
  Window<PlatzhalterForm>(ctx);
  Window<MailZielForm>(ctx);
}

int RunPultaris(QApplication& app, const QStringList& args, const StartOptions& options) {
  ClientContext ctx;
  ctx.first_arg = args.value(1);
  const StartMode mode = ParseStartMode(ctx.first_arg);
  if (mode == StartMode::kGetVersion) {
    WriteClientVersionValue(vx::kTmpClientVersion);
    return 0;
  }
  const bool login_hidden = mode == StartMode::kInitInstall || mode == StartMode::kUninstall;
  InstallQtGerman(app);

  // The login window's creation. The salt of scrambled texts has its own generator, seeded
  // once per process where it lives.
  WriteClientVersionValue(vx::kClientVersion);  // the value name, not the version text
  const QString program = QApplication::applicationFilePath();
  ctx.base_dir = options.base_dir.isEmpty() ? BaseDirOf(program) : options.base_dir;
  if (!ctx.base_dir.endsWith(QLatin1Char('/'))) ctx.base_dir += QLatin1Char('/');
  ctx.own_program = ctx.base_dir + QFileInfo(program).fileName();
  RemoveLeftoverUpdateScript(ctx.base_dir);
  LoginDialog login(ctx);
  QString style = ReadKonfigValue(ctx, QStringLiteral("Style"), QStringLiteral("Name"));
  if (style == QLatin1String("error")) style = QLatin1String(kDefaultStyle);
  ctx.style_name = style;
  ApplyStyle(app, style);
  if (!login_hidden) login.show();
  login.LoadRememberedName();

  // The main window loads the whole configuration; the login checks the users it loaded.
  MainWindow main(ctx);
  CreateEditorWindows(ctx);

  FirstRunDialog first_run;
  const bool new_installation = !QFile::exists(ctx.base_dir + FromAnsi(kKonfigFile)) &&
                                !QFile::exists(ctx.base_dir + FromAnsi(kEventsFile)) &&
                                !QFile::exists(ctx.base_dir + FromAnsi(kBenutzerFile));
  if (new_installation || mode == StartMode::kInitInstall) {
    RunGrundeinrichtung(ctx, main, first_run);
    return 0;
  }

  if (mode == StartMode::kUpdateM) {
    // The login waits until the start is done: its answer needs the event loop below.
    login.setEnabled(false);
    ServiceControl(QString(), QLatin1String(kServiceName), QStringLiteral("start"));
    login.setEnabled(true);
    login.FocusFirstField();
  }
  if (mode == StartMode::kUninstall) {
    UninstallCleanup(ctx, nullptr);
    return 0;
  }

  // The login window is the main window until a login succeeds; from then on the main
  // window is, and closing it ends the program.
  app.setQuitOnLastWindowClosed(false);
  QObject::connect(&login, &QDialog::rejected, &app, [] { QCoreApplication::exit(0); });
  QObject::connect(
      &login, &QDialog::accepted, &app,
      [&main] {
        OfferServiceStart(nullptr);
        main.exec();
        QCoreApplication::exit(0);
      },
      Qt::QueuedConnection);

  if (qEnvironmentVariable("VIGILANTIX_CLIENT_BENCH") == QLatin1String("1")) {
    QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
  }
  return app.exec();
}

}  // namespace vx::client
