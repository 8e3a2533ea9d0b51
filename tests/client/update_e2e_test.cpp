// "Online auf Updates prüfen" and "Online Historie aktualisieren" from the main window of a
// temp installation (the real service program, client and admin tool, the built-in service
// manager) against a local update server: new builds are the built programs with bytes
// appended. The swap script runs for real and starts the real client again, which ends as
// soon as its login window shows (VIGILANTIX_CLIENT_BENCH).
#include <unistd.h>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/ui/messages.h"
#include "client/ui/windowset.h"
#include "client/update/downloadwindow.h"
#include "client/update/onlineupdate.h"
#include "client/update/packagemarker.h"
#include "mainwindow_env.h"
#include "platform/profile.h"
#include "platform/servicemanager.h"
#include "shared/crc32.h"
#include "support/process.h"
#include "support/update_server.h"

using namespace vx::client;
using vx::client::test::Find;
using vx::client::test::MainWindowEnv;

namespace {

// %1 is filled with MByte of the total download size, and \r\n separates the lines of the
// question.
const QString kFrage =
    "Es liegt eine neuere Version \"V1.05\" bereit.\r\nSoll das Update jetzt durchgeführt "
    "werden?\r\nDownloadgröße ist %1 MByte.";

// A file that cannot be opened yields an empty string, so comparisons against build contents fail
// rather than throw.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Decimal CRC32 text, the form the version list uses for its checksum field.
std::string Crc(const std::string& bytes) {
  return std::to_string(vx::CRC32(bytes));
}

}  // namespace

class UpdateE2ETest : public QObject {
  Q_OBJECT
 private:
  // One HTTPS server serves the whole run; a new MainWindowEnv installation is built for each
  // test.
  std::unique_ptr<vx::test::UpdateServer> server_;
  std::unique_ptr<MainWindowEnv> env_;
  std::unique_ptr<vx::test::ScopedEnv> bench_;
  // The builds as installed, and the new ones the server offers.
  std::string client_, service_, ctl_;
  // Each new build is the installed build with text appended, so its bytes, size and CRC differ
  // while it still runs.
  std::string new_client_, new_service_, new_ctl_;
  // Set by the end_program hook that Open installs, instead of really ending the test process.
  bool ended_ = false;
  QString script_;

  std::string Base() const { return env_->Base(); }
  // Opens the built-in service manager on the installation's own services directory for each call.
  std::unique_ptr<vx::ServiceManager> Manager() const {
    return vx::OpenBuiltinServiceManager(Base() + "services");
  }
  // When QueryStatus fails, its result is ignored and the default state stands, so a service that
  // cannot be queried counts as stopped.
  vx::ServiceStatus ServiceNow() const {
    vx::ServiceStatus s;
    s.state = vx::ServiceState::kStopped;
    (void)Manager()->QueryStatus("Vigilantix", &s);
    return s;
  }
  bool Running() const { return ServiceNow().state == vx::ServiceState::kRunning; }

  // Rewrites only the URL and CAFile entries of the [Update] section in Konfig.cfg; an empty CA
  // leaves the server's certificate without its authority.
  void WriteUpdateSection(const std::string& url, const std::string& ca) {
    vx::Profile p;
    QVERIFY(vx::Profile::Load(Base() + "Konfig.cfg", &p).ok());
    p.WriteString("Update", "URL", url);
    p.WriteString("Update", "CAFile", ca);
    QVERIFY(p.Save(Base() + "Konfig.cfg").ok());
  }

  // The version list offering `c`, `s` and `t` as client, service program and admin tool.
  void Offer(const std::string& c, const std::string& s, const std::string& t) {
    server_->Put("files/Pultaris", c);
    server_->Put("files/VigilantixExe", s);
    server_->Put("files/vigilantixctl", t);
    // The V2.01 client line carries a CRC and size of 1; the tests expect the question to name
    // V1.05, so that line is never the one chosen.
    server_->Put("versionsfile.txt",
                 "Versionsfile Vigilantix\r\n"
                 "// Testliste\r\n"
                 "Client;V2.01;Pultaris=exe=1=1,;zu neu;\r\n"
                 "Client;V1.05;Pultaris=exe=" +
                     Crc(c) + "=" + std::to_string(c.size()) +
                     ",;Test;\r\n"
                     "Server;V1.05;VigilantixExe=exe=" +
                     Crc(s) + "=" + std::to_string(s.size()) + ",vigilantixctl=vigilantixctl=" +
                     Crc(t) + "=" + std::to_string(t.size()) + ",;Test;\r\n");
  }

  // Presses "Online auf Updates prüfen" and answers the question with Ja.
  void PressUpdate(MainWindow* w) {
    // The scripted Ja must be queued before the click, because the question is asked while the
    // click is still being handled.
    Messages::ScriptAnswer(true);
    Find<QPushButton>(w, "Button21")->click();
  }

 private slots:
  void initTestCase() {
    server_ = std::make_unique<vx::test::UpdateServer>(true);
    server_->Put("internettest.txt", "InternetTest");
    client_ = ReadAll(vx::test::BuiltProgram("client/Pultaris"));
    service_ = ReadAll(vx::test::BuiltProgram("service/VigilantixExe"));
    ctl_ = ReadAll(vx::test::BuiltProgram("tools/vigilantixctl"));
    QVERIFY(!client_.empty() && !service_.empty() && !ctl_.empty());
    // The same suffix goes on all three programs, so each new build differs from the installed one
    // in both size and CRC.
    new_client_ = client_ + "\n# V1.05\n";
    new_service_ = service_ + "\n# V1.05\n";
    new_ctl_ = ctl_ + "\n# V1.05\n";
    // The restarted client leaves as soon as its login shows.
    bench_ = std::make_unique<vx::test::ScopedEnv>("VIGILANTIX_CLIENT_BENCH", "1");
  }
  void cleanupTestCase() {
    bench_.reset();
    server_.reset();
  }

  void init() {
    env_ = std::make_unique<MainWindowEnv>();
    vx::TClientKonfig k;
    k.MainLogFile = Base() + "VigilantixMain.log";
    QVERIFY(vx::ClientWriteKonfig(Base(), vx::KonfigBereich::kAlles, k));
    WriteUpdateSection(server_->Base(), server_->CaFile());
    for (const auto& [from, to] : {std::pair{"client/Pultaris", "Pultaris"},
                                   std::pair{"service/VigilantixExe", "VigilantixExe"},
                                   std::pair{"tools/vigilantixctl", "vigilantixctl"}}) {
      // The installed programs start out as exact copies of the builds, so offering client_,
      // service_ and ctl_ means "nothing to update".
      std::filesystem::copy_file(vx::test::BuiltProgram(from), Base() + to);
    }
    env_->ctx.own_program = env_->ctx.base_dir + "Pultaris";
    vx::ServiceConfig config;
    config.name = "Vigilantix";
    config.binary_path = Base() + "VigilantixExe";
    // The service is installed and started from the copied program, and the test waits until it
    // runs, so the pid comparisons later have a real process to check.
    QVERIFY(Manager()->Install(config).ok());
    QVERIFY(Manager()->Start("Vigilantix").ok());
    QTRY_VERIFY_WITH_TIMEOUT(Running(), 15000);
    // An empty control text clears server settings left by an earlier test or data row.
    server_->Control("");
    ended_ = false;
    script_.clear();
    Messages::BeginScript();
  }
  void cleanup() {
    // The service is uninstalled before env_ is reset, while its services directory still exists.
    Messages::EndScript();
    (void)Manager()->Uninstall("Vigilantix");
    env_.reset();
  }

  std::unique_ptr<MainWindow> Open() {
    auto w = env_->Open();
    UpdateRun run;
    // Ending the program only sets ended_, so the test process keeps running and can check the
    // result.
    run.end_program = [this] { ended_ = true; };
    run.start_script = [this](const QString& path) {
      QFile f(path);
      // The script text is kept for the content checks, then the script really runs under /bin/sh;
      // the hook reports whether it could be started.
      if (f.open(QIODevice::ReadOnly)) script_ = QString::fromUtf8(f.readAll());
      return QProcess::startDetached("/bin/sh", {path});
    };
    run.limits.stall_timeout_s = 5;
    w->SetUpdateRun(run);
    return w;
  }

  void versionIsCurrent() {
    Offer(client_, service_, ctl_);
    auto w = Open();
    Find<QPushButton>(w.get(), "Button21")->click();
    // Offering the installed bytes gives only this message: no question, no scripted answer, and
    // no script.
    QCOMPARE(Messages::Shown(), QStringList{"Version ist aktuell."});
    QVERIFY(!ended_);
    QVERIFY(!std::filesystem::exists(Base() + "UpdateBatch.bat"));
  }

  // Plain http works once an administrator has written such an address.
  void explicitHttp() {
    vx::test::UpdateServer plain(false);
    plain.Put("internettest.txt", "InternetTest");
    // The listed client size of 9 does not match the build, yet the result is "up to date", so
    // with a matching CRC this entry does not lead to an update; the server line lists no files.
    plain.Put("versionsfile.txt", "Versionsfile Vigilantix\r\nClient;V1.05;Pultaris=exe=" +
                                      Crc(client_) + "=9,;;\r\nServer;V1.05;;;\r\n");
    WriteUpdateSection(plain.Base(), "");
    auto w = Open();
    Find<QPushButton>(w.get(), "Button21")->click();
    QCOMPARE(Messages::Shown(), QStringList{"Version ist aktuell."});
  }

  void certificateNotTrusted() {
    // The HTTPS address without its CA file: the check fails at the certificate, before any file
    // is fetched.
    WriteUpdateSection(server_->Base(), "");
    Offer(new_client_, service_, ctl_);
    auto w = Open();
    Find<QPushButton>(w.get(), "Button21")->click();
    QCOMPARE(Messages::Shown().size(), 1);
    QVERIFY2(Messages::Shown()[0].startsWith(
                 "Das Zertifikat des Update-Servers wurde nicht anerkannt:\r\nSSL certificate"),
             qPrintable(Messages::Shown()[0]));
    QVERIFY(!std::filesystem::exists(Base() + "Pultaris.tmp"));
  }

  void onlyTheClientDiffers() {
    Offer(new_client_, service_, ctl_);
    const int pid = ServiceNow().pid;
    auto w = Open();
    PressUpdate(w.get());
    // The download size in the question counts only the client, because only its bytes differ.
    QCOMPARE(Messages::Shown(), (QStringList{kFrage.arg(MByte(int64_t(new_client_.size()))),
                                             "Programmneustart wird durchgeführt!"}));
    QVERIFY(ended_);
    // Only the client changes, so the script leaves the service running, and it starts the new
    // client with /update_o.
    QVERIFY2(!script_.contains("service stop"), qPrintable(script_));
    QVERIFY2(script_.endsWith("/Pultaris' /update_o\n"), qPrintable(script_));
    // The new client has started: it removes the script it was started from.
    QTRY_VERIFY_WITH_TIMEOUT(!std::filesystem::exists(Base() + "UpdateBatch.bat"), 60000);
    QVERIFY(ReadAll(Base() + "Pultaris") == new_client_);
    QVERIFY(ReadAll(Base() + "Pultaris.bak") == client_);
    QVERIFY(ReadAll(Base() + "VigilantixExe") == service_);
    // The service pid is unchanged, which shows it was never stopped.
    QCOMPARE(ServiceNow().pid, pid);  // never stopped
    QVERIFY(Running());
  }

  // A newer version is on offer, but the package manager owns these files: the button says
  // where updates come from and touches nothing; without the marker the same offer is taken.
  void packageInstallationLeavesUpdatesToThePackageManager() {
    Offer(new_client_, new_service_, new_ctl_);
    {
      // The marker is closed at the end of this block, before the click reads it.
      std::ofstream marker(Base() + kPackageMarkerFile);
      marker << "vigilantix\n";
    }
    const int pid = ServiceNow().pid;
    auto w = Open();
    PressUpdate(w.get());
    QCOMPARE(Messages::Shown(), QStringList{QString::fromUtf8(kPackageUpdateText)});
    QVERIFY(Messages::Shown()[0].contains(QStringLiteral("Paketverwaltung")));
    QVERIFY(!ended_);
    QVERIFY(script_.isEmpty());
    QVERIFY(!std::filesystem::exists(Base() + "UpdateBatch.bat"));
    QVERIFY(ReadAll(Base() + "Pultaris") == client_);
    QVERIFY(ReadAll(Base() + "VigilantixExe") == service_);
    QCOMPARE(ServiceNow().pid, pid);

    std::filesystem::remove(Base() + kPackageMarkerFile);
    Messages::BeginScript();
    // With the marker gone, the same offer leads to the question; Nein stops the update there.
    Messages::ScriptAnswer(false);  // Nein: the control only needs the question
    Find<QPushButton>(w.get(), "Button21")->click();
    const int64_t total = int64_t(new_client_.size() + new_service_.size() + new_ctl_.size());
    QCOMPARE(Messages::Shown(), QStringList{kFrage.arg(MByte(total))});
    QVERIFY(!ended_);
  }

  void bothDiffer() {
    Offer(new_client_, new_service_, new_ctl_);
    const int pid = ServiceNow().pid;
    // Historie.txt is expected to be removed by an update that changes the service program.
    env_->WriteFile("Historie.txt", "alt\r\n");
    auto w = Open();
    PressUpdate(w.get());
    const int64_t total = int64_t(new_client_.size() + new_service_.size() + new_ctl_.size());
    QCOMPARE(Messages::Shown(),
             (QStringList{kFrage.arg(MByte(total)), "Programmneustart wird durchgeführt!"}));
    QVERIFY(ended_);
    QVERIFY(!std::filesystem::exists(Base() + "Historie.txt"));
    // When the service program changes, the script stops the service with the admin tool and
    // starts the client with /update_m.
    QVERIFY2(script_.contains("vigilantixctl' service stop Vigilantix"), qPrintable(script_));
    QVERIFY2(script_.endsWith("/Pultaris' /update_m\n"), qPrintable(script_));
    // Swapped by the script, and the restarted client has started the new service program.
    QTRY_VERIFY_WITH_TIMEOUT(!std::filesystem::exists(Base() + "UpdateBatch.bat"), 60000);
    // A new pid shows that the service was started again after the swap, not just left running.
    QTRY_VERIFY_WITH_TIMEOUT(Running() && ServiceNow().pid != pid, 60000);
    QVERIFY(ReadAll(Base() + "Pultaris") == new_client_);
    QVERIFY(ReadAll(Base() + "VigilantixExe") == new_service_);
    QVERIFY(ReadAll(Base() + "vigilantixctl") == new_ctl_);
    QVERIFY(ReadAll(Base() + "VigilantixExe.bak") == service_);
    const std::string exe =
        std::filesystem::read_symlink("/proc/" + std::to_string(ServiceNow().pid) + "/exe");
    QCOMPARE(QString::fromStdString(exe), QString::fromStdString(Base() + "VigilantixExe"));
    for (const char* f : {"Pultaris", "VigilantixExe", "vigilantixctl"}) {
      const auto perms = std::filesystem::status(Base() + f).permissions();
      QCOMPARE(int(perms), 0755);
      // The copied programs end up as 0755, and no ".tmp" is left beside any of them.
      QVERIFY(!std::filesystem::exists(Base() + f + ".tmp"));
    }
  }

  void corruptedDownloadReplacesNothing() {
    Offer(new_client_, new_service_, ctl_);
    std::string bad = new_service_;
    // One byte in the middle is changed after the list was built from the good bytes, so only the
    // service file fails its CRC check, after the client file has been fetched.
    bad[bad.size() / 2] ^= 0x20;
    server_->Put("files/VigilantixExe", bad);
    const int pid = ServiceNow().pid;
    auto w = Open();
    PressUpdate(w.get());
    // Message 0 is the question; message 1 is the download error, and nothing follows it.
    QCOMPARE(Messages::Shown().value(1),
             QString("Fehler beim Download der Files...\r\nCRC-Fehler beim Download!"));
    QCOMPARE(Messages::Shown().size(), 2);
    QVERIFY(!ended_);
    QVERIFY(w->isEnabled());
    QVERIFY(ReadAll(Base() + "Pultaris") == client_);
    QVERIFY(ReadAll(Base() + "VigilantixExe") == service_);
    QVERIFY(!std::filesystem::exists(Base() + "UpdateBatch.bat"));
    QCOMPARE(ServiceNow().pid, pid);
  }

  void abbruchMidTransfer() {
    Offer(new_client_, new_service_, ctl_);
    server_->Control("chunk=16384\ndelay_ms=20\n");
    auto w = Open();
    DownloadWindow& window = Window<DownloadWindow>(env_->ctx);
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
      // The label names the service program only after the client file is done, so Abbruch lands
      // during the second file.
      if (window.isVisible() && window.label()->text().endsWith("VigilantixExe")) {
        poll.stop();
        QTest::mouseClick(window.findChild<QPushButton*>("ButtonAbbruch"), Qt::LeftButton);
      }
    });
    poll.start(20);
    PressUpdate(w.get());
    QCOMPARE(Messages::Shown().value(1),
             QString("Fehler beim Download der Files...\r\nBenutzerabbruch!"));
    QVERIFY(!ended_);
    // The client file that finished before the abort still does not replace the installed one.
    QVERIFY(ReadAll(Base() + "Pultaris") == client_);
    QVERIFY(ReadAll(Base() + "VigilantixExe") == service_);
    QVERIFY(Running());
    // The client can go on: the version check answers again.
    server_->Control("");
    Offer(client_, service_, ctl_);
    Find<QPushButton>(w.get(), "Button21")->click();
    QCOMPARE(Messages::Shown().last(), QString("Version ist aktuell."));
  }

  void serverFailures_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("message");
    QTest::newRow("500") << "status=500"
                         << ""
                         << "Keine Internetverbindung möglich.";
    QTest::newRow("no list") << ""
                             << "<none>"
                             << "Versionsdatei konnte nicht gefunden werden!";
    QTest::newRow("foreign list") << ""
                                  << "<html></html>"
                                  << "falsche Versionsdatei!";
    // A local name that leaves the installation ends the update with an exception message before
    // anything is written there.
    QTest::newRow("local name outside the installation")
        << ""
        << "Versionsfile Vigilantix\r\nClient;V1.05;p=../Pultaris=1=1,;;\r\nServer;V1.05;;;"
        << "Ausnahmefehler \"unzulässiger lokaler Dateiname \"../Pultaris\"\"";
  }
  void serverFailures() {
    QFETCH(QString, control);
    QFETCH(QString, list);
    QFETCH(QString, message);
    Offer(new_client_, service_, ctl_);
    if (list == "<none>")
      server_->Put("versionsfile.txt", "");
    else if (!list.isEmpty())
      server_->Put("versionsfile.txt", list.toStdString());
    server_->Control(control.toStdString() + "\n");
    auto w = Open();
    Find<QPushButton>(w.get(), "Button21")->click();
    QCOMPARE(Messages::Shown(), QStringList{message});
    QVERIFY(ReadAll(Base() + "Pultaris") == client_);
    // No ".tmp" appears beside the installation for the "../Pultaris" name.
    QVERIFY(!std::filesystem::exists(Base() + "../Pultaris.tmp"));
  }

  void historyFromTheServer() {
    // HTML entities and <br> are turned into plain text, and the text is taken from inside the
    // code element.
    server_->Put("historie.html",
                 "<html><code>\r\nV1.05: Fehler behoben f&uuml;r gr&ouml;&szlig;ere Listen<br>"
                 "V1.04: erste Ausgabe\r\n</code></html>");
    auto w = Open();
    Find<QPushButton>(w.get(), "Button22")->click();
    auto* memo = Find<QPlainTextEdit>(w.get(), "MemoHistorie");
    QCOMPARE(memo->toPlainText(),
             QString("V1.05: Fehler behoben für größere Listen\nV1.04: erste Ausgabe"));
    // The file is written with CRLF line ends, and ü, ö and ß are each stored as one byte.
    QCOMPARE(env_->ReadFile("Historie.txt"), QByteArray("V1.05: Fehler behoben f\xFCr gr\xF6\xDF"
                                                        "ere Listen\r\nV1.04: erste Ausgabe\r\n"));
    // A page without a line break changes nothing.
    server_->Put("historie.html", "nur eine Zeile");
    Find<QPushButton>(w.get(), "Button22")->click();
    QVERIFY(memo->toPlainText().startsWith("V1.05"));
    QVERIFY(Messages::Shown().isEmpty());
  }
};

QTEST_MAIN(UpdateE2ETest)
#include "update_e2e_test.moc"
