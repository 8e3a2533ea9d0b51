// The client's start-up: modes, the registry values, the leftover update script, the whole
// run from first start to login, the question after login and the uninstall clean-up.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <memory>

#include "client/context/context.h"
#include "client/startup/startup.h"
#include "client/ui/messages.h"
#include "platform/registry.h"
#include "platform/servicemanager.h"
#include "shared/handoff.h"
#include "shared/konfig.h"
#include "support/process.h"
#include "support/scoped_env.h"
#include "support/tempdir.h"

using vx::client::Messages;
using vx::client::StartMode;

Q_DECLARE_METATYPE(StartMode)

namespace {

std::string RegistryValue(const std::string& db, std::string_view name) {
  std::unique_ptr<vx::RegistryStore> store;
  if (!vx::RegistryStore::Open(db, &store).ok()) return "<no store>";
  vx::RegValue v;
  if (!store->ReadValue(vx::kHandoffHive, vx::kHandoffKey, name, &v).ok()) return "<missing>";
  return v.text;
}

// A visible, usable window by its object name or its class name.
QWidget* TopLevel(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if ((w->objectName() == QLatin1String(name) || w->inherits(name)) && w->isVisible() &&
        w->isEnabled()) {
      return w;
    }
  }
  return nullptr;
}

// Runs `step` as soon as the window named `object_name` is visible.
void WhenShown(const char* object_name, std::function<void(QWidget*)> step) {
  QTimer::singleShot(10, [=] {
    QWidget* w = TopLevel(object_name);
    if (w == nullptr) return WhenShown(object_name, step);
    step(w);
  });
}

QLineEdit* Box(QWidget* w, const char* name) {
  return w->findChild<QLineEdit*>(QString::fromLatin1(name));
}

// The service record of the built-in manager; `program` is a test program's name or a path.
void InstallService(vx::ServiceManager& manager, const QString& program) {
  vx::ServiceConfig config;
  config.name = "Vigilantix";
  config.binary_path = program.startsWith(QLatin1Char('/'))
                           ? program.toStdString()
                           : vx::test::BuiltProgram(program.toStdString());
  QVERIFY(manager.Install(config).ok());
}

// Stops the test's service however the test ends, so no daemon outlives it.
struct StopServiceAtEnd {
  vx::ServiceManager& manager;
  ~StopServiceAtEnd() { (void)manager.Stop("Vigilantix"); }
};

// A temp base directory with a registry store and service manager state of its own, and the
// start options that point the client at it.
struct TempBase {
  vx::test::TempDir dir;
  vx::test::ScopedEnv reg{"VIGILANTIX_REGISTRY", dir.File("registry.db")};
  vx::test::ScopedEnv svc{"VIGILANTIX_SERVICE_DIR", dir.File("services")};
  vx::client::StartOptions Options() const {
    vx::client::StartOptions options;
    options.base_dir = QString::fromStdString(dir.path());
    return options;
  }
};

void WriteInstallation(const vx::test::TempDir& dir) {
  vx::TClientKonfig k;
  k.Benutzer = {{"X", "admin", "geheim", "Adminuser", ";pultaris;;webserver;"},
                {"X", "web", "webpw", "", ";webserver;"}};
  vx::TEvent e;
  e.Name = "Router";
  e.Befehl = "CheckPing";
  k.Events = {e};
  QVERIFY(vx::ClientWriteKonfig(dir.path(), vx::KonfigBereich::kAlles, k));
}

}  // namespace

class StartupTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { Messages::BeginScript(); }
  void cleanup() { Messages::EndScript(); }

  void modes_data() {
    QTest::addColumn<QString>("arg");
    QTest::addColumn<StartMode>("mode");
    QTest::newRow("none") << "" << StartMode::kNormal;
    QTest::newRow("getversion") << "/getversion" << StartMode::kGetVersion;
    QTest::newRow("initinstall") << "/initinstall" << StartMode::kInitInstall;
    QTest::newRow("uninstall") << "/uninstall" << StartMode::kUninstall;
    QTest::newRow("update_m") << "/update_m" << StartMode::kUpdateM;
    QTest::newRow("update_o") << "/update_o" << StartMode::kUpdateO;
    QTest::newRow("capitals") << "/GETVERSION" << StartMode::kNormal;
    QTest::newRow("mixed") << "/InitInstall" << StartMode::kNormal;
    QTest::newRow("blank after") << "/uninstall " << StartMode::kNormal;
    QTest::newRow("dash") << "-getversion" << StartMode::kNormal;
  }
  void modes() {
    QFETCH(QString, arg);
    QFETCH(StartMode, mode);
    QCOMPARE(vx::client::ParseStartMode(arg), mode);
  }

  void baseDirectory() {
    QCOMPARE(vx::client::BaseDirOf(QStringLiteral("/opt//vigilantix///Pultaris")),
             QStringLiteral("/opt/vigilantix/"));
    QCOMPARE(vx::client::BaseDirOf(QStringLiteral("/Pultaris")), QStringLiteral("/"));
  }

  // The real program in a directory of its own: "/getversion" writes tmpClientVersion only
  // and needs no display; the same switch in capitals is a normal start, which writes
  // ClientVersion and removes a leftover update script.
  void realProgram_data() {
    QTest::addColumn<QString>("arg");
    QTest::addColumn<bool>("normal");
    QTest::newRow("getversion") << "/getversion" << false;
    QTest::newRow("capitals") << "/GETVERSION" << true;
    QTest::newRow("update_o") << "/update_o" << true;
  }
  void realProgram() {
    QFETCH(QString, arg);
    QFETCH(bool, normal);
    vx::test::TempDir dir;
    WriteInstallation(dir);
    dir.Write("UpdateBatch.bat", "#!/bin/sh\n");
    const std::string exe = dir.File("Pultaris");
    std::filesystem::copy_file(vx::test::BuiltProgram("client/Pultaris"), exe);
    const std::string db = dir.File("registry.db");
    const auto r =
        vx::test::RunProcess(exe, {arg.toStdString()},
                             {{"VIGILANTIX_REGISTRY", db},
                              {"VIGILANTIX_SERVICE_DIR", dir.File("services")},
                              {"VIGILANTIX_CLIENT_BENCH", "1"},
                              // "/getversion" must not need a display at all.
                              {"QT_QPA_PLATFORM", normal ? "offscreen" : "no-such-platform"}});
    QCOMPARE(r.exit_code, 0);
    QCOMPARE(RegistryValue(db, vx::kTmpClientVersion), normal ? "<missing>" : "V1.04");
    QCOMPARE(RegistryValue(db, vx::kClientVersion), normal ? "V1.04" : "<missing>");
    QCOMPARE(std::filesystem::exists(dir.File("UpdateBatch.bat")), !normal);
  }

  // First start in an empty directory: the setup runs and the program ends; the next start
  // offers the administrator's name with the focus in the password box, refuses a user with
  // the web right only and lets the administrator in.
  void firstStartThenLogin() {
    TempBase base;
    const vx::test::TempDir& dir = base.dir;
    const vx::client::StartOptions options = base.Options();

    WhenShown("TForm15", [](QWidget* w) {
      QFocusEvent in(QEvent::FocusIn);
      QApplication::sendEvent(Box(w, "Edit1"), &in);
      Box(w, "Edit1")->setText(QStringLiteral("chef"));
      Box(w, "Edit2")->setText(QStringLiteral("geheim"));
      Box(w, "Edit3")->setText(QStringLiteral("geheim"));
      QApplication::sendEvent(Box(w, "Edit4"), &in);
      Box(w, "Edit4")->setText(QStringLiteral("chef@site.test"));
      w->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    });
    QCOMPARE(vx::client::RunPultaris(*qApp, {"Pultaris"}, options), 0);
    QCOMPARE(Messages::Shown(), QStringList{"Grundeinrichtung abgeschlossen..."});
    QCOMPARE(RegistryValue(dir.File("registry.db"), vx::kClientVersion), std::string("V1.04"));
    for (const char* f : {"Konfig.cfg", "Events.cfg", "Benutzer.cfg"}) {
      QVERIFY2(std::filesystem::exists(dir.File(f)), f);
    }

    Messages::BeginScript();
    bool login_checked = false;
    WhenShown("TForm1", [&](QWidget* w) {
      QCOMPARE(Box(w, "Edit1")->text(), QStringLiteral("chef"));
      QCOMPARE(w->focusWidget(), Box(w, "Edit2"));
      Box(w, "Edit1")->setText(QStringLiteral("web"));
      Box(w, "Edit2")->setText(QStringLiteral("geheim"));
      QTest::keyClick(Box(w, "Edit2"), Qt::Key_Return);
      QCOMPARE(Messages::Shown(), QStringList{"Ungültige Anmeldung!"});
      Box(w, "Edit1")->setText(QStringLiteral("chef"));
      QTest::keyClick(Box(w, "Edit2"), Qt::Key_Return);
      login_checked = true;
    });
    // The service is not installed, which counts as running: no question; the main window
    // follows, and closing it ends the run.
    WhenShown("vx::client::MainWindow", [](QWidget* w) { w->close(); });
    QCOMPARE(vx::client::RunPultaris(*qApp, {"Pultaris"}, options), 0);
    QVERIFY(login_checked);
    QCOMPARE(Messages::Shown(), QStringList{"Ungültige Anmeldung!"});
    QCOMPARE(vx::ClientReadKonfigValue(dir.path(), "Temp", "StartUserName", ""),
             std::string("chef"));
  }

  // Qt's own texts come in German after the start, even on a machine set to English: a
  // standard button and the context menu of a text box, read from the live widgets.
  void qtTextsAreGermanAfterStart() {
    TempBase base;
    WriteInstallation(base.dir);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QString cancel;
    QStringList menu_texts;
    WhenShown("TForm1", [&](QWidget* w) {
      QDialogButtonBox buttons(QDialogButtonBox::Cancel);
      cancel = buttons.button(QDialogButtonBox::Cancel)->text();
      QLineEdit edit;
      const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
      for (const QAction* a : menu->actions()) {
        if (!a->isSeparator()) menu_texts << a->text().section(QLatin1Char('\t'), 0, 0);
      }
      w->findChild<QPushButton*>(QStringLiteral("Button2"))->click();
    });
    QCOMPARE(vx::client::RunPultaris(*qApp, {"Pultaris"}, base.Options()), 0);
    QLocale::setDefault(QLocale::system());
    QCOMPARE(cancel, QStringLiteral("Abbrechen"));
    QCOMPARE(menu_texts, QStringList({"&Rückgängig", "Wieder&herstellen", "&Ausschneiden",
                                      "&Kopieren", "Einf&ügen", "Löschen", "Alles auswählen"}));
  }

  void abbruchEndsTheProgram() {
    TempBase base;
    const vx::test::TempDir& dir = base.dir;
    WriteInstallation(dir);
    const vx::client::StartOptions options = base.Options();
    WhenShown("TForm1",
              [](QWidget* w) { w->findChild<QPushButton*>(QStringLiteral("Button2"))->click(); });
    QCOMPARE(vx::client::RunPultaris(*qApp, {"Pultaris"}, options), 0);
    QVERIFY(TopLevel("vx::client::MainWindow") == nullptr);
  }

  // "/initinstall" over an installation: the login stays hidden, the setup asks about the
  // existing data and the program ends.
  void initInstall_data() {
    QTest::addColumn<bool>("ja");
    QTest::newRow("Ja") << true;
    QTest::newRow("Nein") << false;
  }
  void initInstall() {
    QFETCH(bool, ja);
    TempBase base;
    const vx::test::TempDir& dir = base.dir;
    WriteInstallation(dir);
    const vx::client::StartOptions options = base.Options();
    Messages::ScriptAnswer(ja);
    bool login_hidden = false;
    WhenShown("TForm15", [&](QWidget* w) {
      login_hidden = TopLevel("TForm1") == nullptr;
      Box(w, "Edit1")->setFont(QFont());
      Box(w, "Edit1")->setText(QStringLiteral("neu"));
      Box(w, "Edit2")->setText(QStringLiteral("pw"));
      Box(w, "Edit3")->setText(QStringLiteral("pw"));
      Box(w, "Edit4")->setText(QStringLiteral("neu@site.test"));
      QTest::keyClick(Box(w, "Edit4"), Qt::Key_Return);
    });
    QCOMPARE(vx::client::RunPultaris(*qApp, {"Pultaris", "/initinstall"}, options), 0);
    QVERIFY(login_hidden);
    QCOMPARE(Messages::Shown().size(), 2);
    QVERIFY(Messages::Shown()[0].startsWith(QStringLiteral("Es sind aktuelle Benutzerdaten")));
    vx::TClientKonfig k;
    vx::ClientReadKonfig(dir.path(), vx::KonfigBereich::kAlles, k);
    QCOMPARE(k.Benutzer.size(), size_t{1});
    QCOMPARE(k.Benutzer[0].User, std::string("neu"));
    QCOMPARE(k.Events.size(), size_t{ja ? 1u : 0u});
  }

  // "/uninstall" in a new installation: the setup runs first and ends the program, so the
  // clean-up's question never comes and the files the setup wrote stay.
  void uninstallOfANewInstallationRunsTheSetup() {
    TempBase base;
    const vx::test::TempDir& dir = base.dir;
    const vx::client::StartOptions options = base.Options();
    WhenShown("TForm15", [](QWidget* w) {
      Box(w, "Edit1")->setFont(QFont());
      Box(w, "Edit1")->setText(QStringLiteral("chef"));
      Box(w, "Edit2")->setText(QStringLiteral("pw"));
      Box(w, "Edit3")->setText(QStringLiteral("pw"));
      Box(w, "Edit4")->setText(QStringLiteral("chef@site.test"));
      QTest::keyClick(Box(w, "Edit4"), Qt::Key_Return);
    });
    QCOMPARE(vx::client::RunPultaris(*qApp, {"Pultaris", "/uninstall"}, options), 0);
    QCOMPARE(Messages::Shown(), QStringList{"Grundeinrichtung abgeschlossen..."});
    for (const char* f : {"Konfig.cfg", "Events.cfg", "Benutzer.cfg"}) {
      QVERIFY2(std::filesystem::exists(dir.File(f)), f);
    }
  }

  // After a login: not installed counts as running, so nothing is asked. Installed and
  // stopped brings the question; Ja starts it, and a start that fails says so.
  void questionAfterLogin_data() {
    QTest::addColumn<QString>("program");  // empty: not installed
    QTest::addColumn<bool>("ja");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("state");
    const QString question = QStringLiteral(
        "Der Dienst Vigilantix ist noch nicht gestartet.\r\nSoll er jetzt gestartet werden?");
    const int stopped = int(vx::ServiceState::kStopped);
    QTest::newRow("not installed") << "" << true << QStringList() << 0;
    QTest::newRow("Nein") << "tests/fake_service" << false << QStringList{question} << stopped;
    QTest::newRow("Ja") << "tests/fake_service" << true << QStringList{question}
                        << int(vx::ServiceState::kRunning);
    QTest::newRow("Ja, start fails")
        << "/bin/false" << true
        << QStringList{question, QStringLiteral("Fehler beim Start des Dienstes...")} << stopped;
  }
  void questionAfterLogin() {
    QFETCH(QString, program);
    QFETCH(bool, ja);
    QFETCH(QStringList, shown);
    QFETCH(int, state);
    vx::test::TempDir dir;
    vx::test::ScopedEnv svc("VIGILANTIX_SERVICE_DIR", dir.File("services"));
    auto manager = vx::OpenBuiltinServiceManager(dir.File("services"));
    StopServiceAtEnd stop_at_end{*manager};
    if (!program.isEmpty()) InstallService(*manager, program);
    Messages::ScriptAnswer(ja);
    vx::client::OfferServiceStart(nullptr);
    QCOMPARE(Messages::Shown(), shown);
    vx::ServiceStatus status;
    if (state != 0) {
      QVERIFY(manager->QueryStatus("Vigilantix", &status).ok());
      QCOMPARE(int(status.state), int(state));
    }
  }

  // "/update_m" starts the service before the login is used; the focus then waits in the
  // password box for the remembered user, as at any start.
  void updateMStartsTheService() {
    TempBase base;
    const vx::test::TempDir& dir = base.dir;
    WriteInstallation(dir);
    QVERIFY(vx::ClientWriteKonfigValue(dir.path(), "Temp", "StartUserName", "admin"));
    auto manager = vx::OpenBuiltinServiceManager(dir.File("services"));
    StopServiceAtEnd stop_at_end{*manager};
    InstallService(*manager, QStringLiteral("tests/fake_service"));
    const vx::client::StartOptions options = base.Options();
    // The login can be used only once the start is done.
    QString name_shown;
    QString focused = QStringLiteral("<login never usable>");
    WhenShown("TForm1", [&](QWidget* w) {
      name_shown = Box(w, "Edit1")->text();
      focused = w->focusWidget() ? w->focusWidget()->objectName() : QStringLiteral("<none>");
      w->findChild<QPushButton*>(QStringLiteral("Button2"))->click();
    });
    QCOMPARE(vx::client::RunPultaris(*qApp, {"Pultaris", "/update_m"}, options), 0);
    QCOMPARE(name_shown, QStringLiteral("admin"));
    QCOMPARE(focused, QStringLiteral("Edit2"));
    vx::ServiceStatus status;
    QVERIFY(manager->QueryStatus("Vigilantix", &status).ok());
    QCOMPARE(int(status.state), int(vx::ServiceState::kRunning));
    QVERIFY(Messages::Shown().isEmpty());
  }

  // The clean-up deletes by pattern in the base directory only, the configuration and logs
  // only after Ja; directories and other files stay.
  void uninstallCleanup_data() {
    QTest::addColumn<bool>("ja");
    QTest::newRow("Ja") << true;
    QTest::newRow("Nein") << false;
  }
  void uninstallCleanup() {
    QFETCH(bool, ja);
    vx::test::TempDir dir;
    vx::test::TempDir elsewhere;
    vx::test::ScopedEnv svc("VIGILANTIX_SERVICE_DIR", dir.File("services"));
    vx::TClientKonfig k;
    k.MainLogFile = elsewhere.File("Haupt.protokoll");
    QVERIFY(vx::ClientWriteKonfig(dir.path(), vx::KonfigBereich::kAlles, k));
    elsewhere.Write("Haupt.protokoll", "x");
    elsewhere.Write("other.log", "x");
    for (const char* f : {"a.log", "B.LOG", "x.bak", "Historie.txt", "y.tmp",
                          "Vigilantix-Hilfe.pdf", "keep.cfg", "VigilantixExe", "log"}) {
      dir.Write(f, "x");
    }
    std::filesystem::create_directory(dir.File("d.txt"));
    std::filesystem::create_directory(dir.File("sub"));
    dir.Write("sub/inner.txt", "x");

    auto manager = vx::OpenBuiltinServiceManager(dir.File("services"));
    StopServiceAtEnd stop_at_end{*manager};
    InstallService(*manager, QStringLiteral("tests/fake_service"));
    QVERIFY(manager->Start("Vigilantix").ok());

    vx::client::ClientContext ctx;
    ctx.base_dir = QString::fromStdString(dir.path());
    Messages::ScriptAnswer(ja);
    vx::client::UninstallCleanup(ctx, nullptr);
    vx::ServiceStatus status;
    QVERIFY(manager->QueryStatus("Vigilantix", &status).ok());
    QCOMPARE(int(status.state), int(vx::ServiceState::kStopped));
    QCOMPARE(Messages::Shown().value(0),
             QStringLiteral("Sollen alle Benutzerdaten gelöscht werden?"));

    QStringList left = QDir(ctx.base_dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    left.removeAll(QStringLiteral("services"));
    QStringList expected = {"VigilantixExe", "d.txt", "keep.cfg", "log", "sub"};
    if (!ja)
      expected << "B.LOG"
               << "Benutzer.cfg"
               << "Events.cfg"
               << "Konfig.cfg"
               << "a.log";
    expected.sort();
    left.sort();
    QCOMPARE(left, expected);
    QVERIFY(std::filesystem::exists(dir.File("sub/inner.txt")));
    QCOMPARE(std::filesystem::exists(elsewhere.File("Haupt.protokoll")), !ja);
    QVERIFY(std::filesystem::exists(elsewhere.File("other.log")));
  }
};

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
