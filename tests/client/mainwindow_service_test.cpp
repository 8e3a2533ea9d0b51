// The service group of the main window and the restart question after a save, against the
// built-in service manager with the real service program in a temp installation.
#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <filesystem>

#include "client/ui/messages.h"
#include "mainwindow_env.h"
#include "platform/servicemanager.h"
#include "support/process.h"

using namespace vx::client;
using vx::client::test::Find;
using vx::client::test::MainWindowEnv;

namespace {

// Asked after a save when the service counts as running; the \r\n is part of the text that
// Messages records.
const QString kQuestion = QStringLiteral(
    "Zur Aktivierung der neuen Einstellungen muss der Dienst neu gestartet werden!\r\nSoll das "
    "jetzt durchgeführt werden?");
// Shown instead of a restart, both for a stopped service and for a declined question.
const QString kNote =
    QStringLiteral("Zur Übernahme der Daten muss der Dienst neu gestartet werden!");

// A snapshot of the service group's controls, so one Read can be checked field by field.
struct Status {
  QString state;
  QString colour;
  QString install;
  bool install_enabled;
  QString start;
  bool start_visible;
};

// Looks the controls up by objectName on every call, so each Read reflects the window at that
// moment.
Status Read(MainWindow* w) {
  auto* label = Find<QLabel>(w, "LabelDienstStatus");
  auto* install = Find<QPushButton>(w, "ButtonDienstInstallieren");
  auto* start = Find<QPushButton>(w, "ButtonDienstStarten");
  return {label->text(),        label->styleSheet(), install->text(),
          install->isEnabled(), start->text(),       start->isVisible()};
}

}  // namespace

class MainWindowServiceTest : public QObject {
  Q_OBJECT
 private:
  // Made in init and destroyed in cleanup, so each test gets its own temporary installation,
  // registry store and service directory.
  std::unique_ptr<MainWindowEnv> env_;

  // The service program's path inside the temporary installation; the install button is enabled
  // only once a file exists here.
  std::string Exe() const { return env_->Base() + "VigilantixExe"; }
  // Opens a new manager on each call, on the same directory that MainWindowEnv gives the window
  // through VIGILANTIX_SERVICE_DIR, so the test and the window see the same services.
  std::unique_ptr<vx::ServiceManager> Manager() const {
    return vx::OpenBuiltinServiceManager(env_->Base() + "services");
  }
  void Install() {
    vx::ServiceConfig config;
    config.name = "Vigilantix";
    config.binary_path = Exe();
    QVERIFY(Manager()->Install(config).ok());
  }
  // False when the query fails as well as when the service is in any state other than running.
  bool Running() const {
    vx::ServiceStatus s;
    return Manager()->QueryStatus("Vigilantix", &s).ok() && s.state == vx::ServiceState::kRunning;
  }

 private slots:
  // The configuration is written before any window opens, so the main log path the window reads
  // lies inside the temporary directory.
  void init() {
    env_ = std::make_unique<MainWindowEnv>();
    vx::TClientKonfig k;
    k.MainLogFile = env_->Base() + "VigilantixMain.log";
    QVERIFY(vx::ClientWriteKonfig(env_->Base(), vx::KonfigBereich::kAlles, k));
    Messages::BeginScript();
  }
  // Uninstall's result is ignored because tests that never install also end here; it runs before
  // env_ is reset, while the services directory still exists.
  void cleanup() {
    Messages::EndScript();
    (void)Manager()->Uninstall("Vigilantix");
    env_.reset();
  }

  void statusFollowsTheServiceManager() {
    auto w = env_->Open();
    // Not installed, and no service program to install from.
    QCOMPARE(Read(w.get()).state, QStringLiteral("nicht installiert"));
    QCOMPARE(Read(w.get()).colour, QString());
    QCOMPARE(Read(w.get()).install, QStringLiteral("Dienst installieren"));
    QVERIFY(!Read(w.get()).install_enabled);
    QVERIFY(!Read(w.get()).start_visible);
    QCOMPARE(Read(w.get()).start, QStringLiteral("Dienst starten"));

    // Copying the built service program into place is what turns the install button on after the
    // refresh.
    std::filesystem::copy_file(vx::test::BuiltProgram("service/VigilantixExe"), Exe());
    // Refreshes at once instead of waiting for the timer, so the next check does not depend on
    // timing.
    w->RefreshServiceStatus();
    QVERIFY(Read(w.get()).install_enabled);

    Install();
    w->RefreshServiceStatus();
    Status s = Read(w.get());
    QCOMPARE(s.state, QStringLiteral("nicht gestartet"));
    QVERIFY(s.colour.contains(QStringLiteral("#e00000")));
    QCOMPARE(s.install, QStringLiteral("Dienst deinstallieren"));
    QCOMPARE(s.start, QStringLiteral("Dienst starten"));
    QVERIFY(s.start_visible);

    QVERIFY(Manager()->Start("Vigilantix").ok());
    // Start returns before the service reports running, so the state is polled for up to 15
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(Running(), 15000);
    // The once-a-second timer picks it up without a call.
    QTRY_COMPARE_WITH_TIMEOUT(Read(w.get()).state, QStringLiteral("gestartet"), 3000);
    // Read again after the poll so colour and button text come from the same refresh that showed
    // the new state.
    s = Read(w.get());
    QVERIFY(s.colour.contains(QStringLiteral("#008000")));
    QCOMPARE(s.start, QStringLiteral("Dienst beenden"));
    QVERIFY(s.start_visible);
  }

  // Installed and stopped: no question, only the note.
  void stoppedServiceGetsTheNote() {
    std::filesystem::copy_file(vx::test::BuiltProgram("service/VigilantixExe"), Exe());
    Install();
    auto w = env_->Open();
    // Called directly, without a save, to reach the question logic alone.
    w->AskServiceRestart();
    QCOMPARE(Messages::Shown(), QStringList({kNote}));
  }

  void runningServiceRestartsOnJa() {
    std::filesystem::copy_file(vx::test::BuiltProgram("service/VigilantixExe"), Exe());
    Install();
    QVERIFY(Manager()->Start("Vigilantix").ok());
    QTRY_VERIFY_WITH_TIMEOUT(Running(), 15000);
    vx::ServiceStatus before;
    QVERIFY(Manager()->QueryStatus("Vigilantix", &before).ok());
    auto w = env_->Open();
    // The scripted yes answers the restart question that the save below brings up.
    Messages::ScriptAnswer(true);
    // Saving the events leads to the question, and with yes to the restart and its confirmation.
    Find<QPushButton>(w.get(), "ButtonEventsUebernehmen")->click();
    QCOMPARE(Messages::Shown(),
             QStringList({kQuestion, QStringLiteral("Dienst wurde neu gestartet...")}));
    vx::ServiceStatus after;
    QVERIFY(Manager()->QueryStatus("Vigilantix", &after).ok());
    QCOMPARE(after.state, vx::ServiceState::kRunning);
    // A different pid shows that the process was really stopped and started again.
    QVERIFY(after.pid != before.pid);

    // Nein leaves it running and gives the note.
    Find<QPushButton>(w.get(), "ButtonEventsUebernehmen")->click();
    // Shown keeps the messages of the first save, so mid(2) skips those two.
    QCOMPARE(Messages::Shown().mid(2), QStringList({kQuestion, kNote}));
  }

  // Not installed counts as running, so the restart is offered and then fails (its stop
  // waits the full ten seconds for a service that never reports stopped).
  void notInstalledRestartFails() {
    auto w = env_->Open();
    Messages::ScriptAnswer(true);
    // With no service installed, the question is still asked, and the scripted yes leads to the
    // failure message.
    w->AskServiceRestart();
    QCOMPARE(Messages::Shown(),
             QStringList({kQuestion, QStringLiteral("Fehler beim Neustart des Dienstes...")}));
  }
};

QTEST_MAIN(MainWindowServiceTest)
#include "mainwindow_service_test.moc"
