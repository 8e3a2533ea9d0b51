// The service buttons and the start, stop and restart waits against the built-in service
// manager, with the real service program copied into a temp installation.
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <memory>

#include "client/context/context.h"
#include "client/servicecontrol/progresswindow.h"
#include "client/servicecontrol/servicecontrol.h"
#include "client/ui/messages.h"
#include "platform/servicemanager.h"
#include "shared/konfig.h"
#include "support/process.h"
#include "support/scoped_env.h"
#include "support/tempdir.h"

using namespace vx::client;

namespace {

const QString kName = QStringLiteral("Vigilantix");

// What the progress window painted while an action ran, each change once: every text the
// label is given is painted at once, so a paint filter sees even texts that last no time.
class ProgressRecorder : public QObject {
 public:
  ProgressRecorder() { ProgressWindow::Instance().label()->installEventFilter(this); }
  ~ProgressRecorder() override { ProgressWindow::Instance().label()->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ProgressWindow& w = ProgressWindow::Instance();
      Add(&labels, w.label()->text());
      Add(&captions, w.windowTitle());
    }
    return QObject::eventFilter(watched, event);
  }
  QStringList labels;
  QStringList captions;

 private:
  static void Add(QStringList* list, const QString& text) {
    if (list->isEmpty() || list->last() != text) *list << text;
  }
};

}  // namespace

class ServiceControlTest : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<vx::test::TempDir> dir_;
  std::unique_ptr<vx::test::ScopedEnv> service_dir_;
  std::unique_ptr<vx::test::ScopedEnv> registry_;

  QString Base() const { return QString::fromStdString(dir_->path()); }
  std::string ServiceDir() const { return dir_->File("services"); }

  int ServicePid() {
    vx::ServiceStatus status;
    if (!vx::OpenBuiltinServiceManager(ServiceDir())->QueryStatus("Vigilantix", &status).ok()) {
      return -1;
    }
    return status.pid;
  }

 private slots:
  void init() {
    dir_ = std::make_unique<vx::test::TempDir>();
    service_dir_ = std::make_unique<vx::test::ScopedEnv>("VIGILANTIX_SERVICE_DIR", ServiceDir());
    registry_ =
        std::make_unique<vx::test::ScopedEnv>("VIGILANTIX_REGISTRY", dir_->File("registry.db"));
    std::filesystem::copy_file(vx::test::BuiltProgram("service/VigilantixExe"),
                               dir_->File("VigilantixExe"));
    vx::TClientKonfig konfig;
    konfig.MainLogFile = dir_->File("VigilantixMain.log");
    QVERIFY(vx::ClientWriteKonfig(dir_->path(), vx::KonfigBereich::kAlles, konfig));
    Messages::BeginScript();
  }

  void cleanup() {
    Messages::EndScript();
    // A test that failed half-way must not leave its service running.
    (void)vx::OpenBuiltinServiceManager(ServiceDir())->Uninstall("Vigilantix");
    registry_.reset();
    service_dir_.reset();
    dir_.reset();
  }

  void stateTexts_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << QStringLiteral("Dienststatus unbekannt.");
    QTest::newRow("1") << 1 << QStringLiteral("Dienst gestoppt.");
    QTest::newRow("2") << 2 << QStringLiteral("Dienst wird gestartet.");
    QTest::newRow("3") << 3 << QStringLiteral("Dienst wird gestoppt.");
    QTest::newRow("4") << 4 << QStringLiteral("Dienst gestartet.");
    QTest::newRow("5") << 5 << QStringLiteral("Dienst wird weitergeführt.");
    QTest::newRow("6") << 6 << QStringLiteral("Dienst wird pausiert.");
    QTest::newRow("7") << 7 << QStringLiteral("Dienst pausiert.");
    QTest::newRow("8") << 8 << QStringLiteral("Dienststatus unbekannt.");
  }
  void stateTexts() {
    QFETCH(int, state);
    QFETCH(QString, text);
    QCOMPARE(ServiceStateText(state), text);
  }

  void progressWindowIsOneToolWindowWithoutButtons() {
    ProgressWindow& w = ProgressWindow::Instance();
    QCOMPARE(&ProgressWindow::Instance(), &w);
    QVERIFY(w.windowFlags().testFlag(Qt::Tool));
    QVERIFY(!w.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!w.windowFlags().testFlag(Qt::WindowSystemMenuHint));
    QCOMPARE(w.findChild<QLabel*>(QStringLiteral("Label1")), w.label());
    QVERIFY(w.label()->font().bold());
    QProgressBar* bar = w.findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
    QVERIFY(bar != nullptr);
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 5000);
  }

  // Install, start, start again, stop, stop again, restart, uninstall: the whole life of the
  // service through the two buttons and ServiceControl.
  void buttonsDriveTheRealService() {
    RunInstallButton(nullptr, QStringLiteral("Dienst installieren"), Base());
    QVERIFY(IsServiceInstalled(kName));
    QVERIFY(!IsServiceRunning(kName));
    // The program's own confirmation, shown as information.
    QCOMPARE(Messages::Shown(), QStringList{QStringLiteral("Service erfolgreich installiert")});
    QCOMPARE(Messages::ShownKinds(), QList<MessageKind>{MessageKind::kInformation});
    Messages::BeginScript();

    {
      ProgressRecorder rec;
      RunStartButton(nullptr, QStringLiteral("Dienst starten"));
      QCOMPARE(Messages::Shown(), QStringList{QStringLiteral("erfolgreich")});
      QVERIFY(rec.labels.contains(QStringLiteral("Dienst wird gestartet...")));
      QCOMPARE(rec.labels.last(), QStringLiteral("Dienst gestartet."));
      QCOMPARE(rec.captions, QStringList{QStringLiteral("Start Dienst \"Vigilantix\"...")});
      QVERIFY(!ProgressWindow::Instance().isVisible());
    }
    QVERIFY(IsServiceRunning(kName));
    const int first_pid = ServicePid();
    QVERIFY(first_pid > 0);

    // Already running: the request fails, the wait finds it running.
    QVERIFY(ServiceControl(QString(), kName, QStringLiteral("start")));
    QCOMPARE(ServicePid(), first_pid);

    QVERIFY(ServiceControl(QString(), kName, QStringLiteral("restart")));
    QVERIFY(IsServiceRunning(kName));
    QVERIFY(ServicePid() != first_pid);

    {
      ProgressRecorder rec;
      RunStartButton(nullptr, QStringLiteral("Dienst beenden"));
      QCOMPARE(Messages::Shown().last(), QStringLiteral("erfolgreich"));
      QCOMPARE(rec.labels.last(), QStringLiteral("Dienst gestoppt."));
      QCOMPARE(rec.captions, QStringList{QStringLiteral("Stop Dienst \"Vigilantix\"...")});
    }
    QVERIFY(!IsServiceRunning(kName));
    // Already stopped: the request fails, the wait finds it not running.
    QVERIFY(ServiceControl(QString(), kName, QStringLiteral("stop")));

    QVERIFY(ServiceControl(QString(), kName, QStringLiteral("start")));
    RunInstallButton(nullptr, QStringLiteral("Dienst deinstallieren"), Base());
    QVERIFY(!IsServiceInstalled(kName));
    QCOMPARE(Messages::Shown(),
             QStringList({"erfolgreich", "erfolgreich", "Service erfolgreich deinstalliert"}));
    QCOMPARE(Messages::ShownKinds().last(), MessageKind::kInformation);
    QVERIFY(!std::filesystem::exists(dir_->File("services/Vigilantix.service")));
  }

  // Not installed: "running" by the rule for unknown answers, so a stop waits the full poll
  // and fails; the start that follows is still tried, and a service that is not there is no
  // successful start.
  void restartOfMissingServiceTriesBothAndFails() {
    QVERIFY(!IsServiceInstalled(kName));
    QVERIFY(IsServiceRunning(kName));
    ProgressRecorder rec;
    QElapsedTimer t;
    t.start();
    QVERIFY(!ServiceControl(QString(), kName, QStringLiteral("restart")));
    QVERIFY(t.elapsed() >= 20000);  // both closing polls ran to their end
    QCOMPARE(rec.labels.mid(rec.labels.indexOf(QStringLiteral("Dienst wird beendet..."))),
             QStringList({"Dienst wird beendet...", "Dienststatus unbekannt.",
                          "Dienst wird gestartet...", "Dienststatus unbekannt."}));
    QCOMPARE(rec.captions, QStringList{QStringLiteral("Neustart Dienst \"Vigilantix\"...")});
    QVERIFY(Messages::Shown().isEmpty());
  }

  // A service state directory that is a plain file: the program's reason reaches the user
  // with the error symbol, and nothing is installed.
  void failedInstallShowsTheReason() {
    std::filesystem::remove_all(ServiceDir());
    dir_->Write("services", "kein Verzeichnis");
    RunInstallButton(nullptr, QStringLiteral("Dienst installieren"), Base());
    const QStringList shown = Messages::Shown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].startsWith(QStringLiteral(
                 "Service \"Vigilantix\" konnte nicht installiert werden; Fehler: \"")),
             qPrintable(shown[0]));
    // The reason names the directory that is none.
    QVERIFY2(shown[0].contains(QString::fromStdString(ServiceDir())) &&
                 shown[0].endsWith(QLatin1Char('"')),
             qPrintable(shown[0]));
    QCOMPARE(Messages::ShownKinds(), QList<MessageKind>{MessageKind::kError});
    QVERIFY(std::filesystem::is_regular_file(ServiceDir()));
  }

  void unknownActionsAndCaptionsDoNothing() {
    QVERIFY(!ServiceControl(QString(), kName, QStringLiteral("pause")));
    RunStartButton(nullptr, QStringLiteral("PushButton5"));
    RunInstallButton(nullptr, QStringLiteral("PushButton4"), Base());
    QVERIFY(Messages::Shown().isEmpty());
    QVERIFY(!IsServiceInstalled(kName));
  }

  void runAndWaitReportsAProgramThatCannotStart() {
    std::filesystem::remove(dir_->File("VigilantixExe"));
    RunInstallButton(nullptr, QStringLiteral("Dienst installieren"), Base());
    QVERIFY(!RunAndWait(nullptr, Base() + QStringLiteral("fehlt"), {}));
    const QStringList shown = Messages::Shown();
    QCOMPARE(shown, QStringList(2, QStringLiteral("Fehler: No such file or directory")));
    QVERIFY(!IsServiceInstalled(kName));
  }

  void runAndWaitKeepsTheWindowAlive() {
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(20);
    QVERIFY(RunAndWait(nullptr, QStringLiteral("/bin/sleep"), {QStringLiteral("0.5")}));
    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    QVERIFY(Messages::Shown().isEmpty());
  }
};

QTEST_MAIN(ServiceControlTest)
#include "servicecontrol_test.moc"
