// The template wizard (TForm22) on real parts: the built-in service manager with services in
// known states, the stand-in ssh for another machine, dnsmasq on a free loopback port for the
// mail exchangers, loopback ports for their reachability, and the events menu that appends
// what is taken over.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QWindow>
#include <QtTest>
#include <chrono>
#include <thread>

#include "client/catalogue/sensoren.h"
#include "client/styles/styles.h"
#include "client/templates/vorlage.h"
#include "client/templates/vorlageform.h"
#include "client/ui/messages.h"
#include "client/ui/windowset.h"
#include "dns_fixture.h"
#include "mainwindow_env.h"
#include "modal.h"
#include "platform/servicemanager.h"
#include "screenshot.h"
#include "shared/konfig.h"
#include "support/listener.h"
#include "support/process.h"
#include "support/scoped_env.h"
#include "support/tempdir.h"

using namespace vx::client;
using vx::TEventListe;
using vx::client::test::Control;
using vx::client::test::WhenModal;

namespace {

// Returns the effective user's login name, or the numeric uid as text when there is no passwd
// entry for it; Install uses it as the service account so the services run as the user running the
// tests.
std::string OwnUserName() {
  passwd* pw = ::getpwuid(::geteuid());
  return pw != nullptr ? pw->pw_name : std::to_string(::geteuid());
}

// Reads the three column texts of one top-level row; `row` must be an existing index, because
// topLevelItem returns null outside the range.
QStringList Row(QTreeWidget* list, int row) {
  QTreeWidgetItem* item = list->topLevelItem(row);
  return {item->text(0), item->text(1), item->text(2)};
}

// Collects every row in display order so that a whole proposal list can be compared in one
// QCOMPARE.
QList<QStringList> Rows(QTreeWidget* list) {
  QList<QStringList> rows;
  for (int i = 0; i < list->topLevelItemCount(); ++i) rows << Row(list, i);
  return rows;
}

const QString kExchangerWarnung = QStringLiteral(
    "Achtung SMTP-Server 127.0.0.2 ist nicht erreichbar, wird aber trotzdem mit in die Liste "
    "aufgenommen.");

}  // namespace

// Each test gets its own temp directory, service directory, ssh script and SMTP port, handed to
// the wizard through environment variables that init sets and cleanup undoes.
class VorlageTest : public QObject {
  Q_OBJECT
 private:
  // Holds the service directory and the ssh script, so cleanup resets it only after everything
  // that points into it.
  std::unique_ptr<vx::test::TempDir> dir_;
  // Each ScopedEnv keeps its variable set while it lives; resetting it restores the environment.
  std::unique_ptr<vx::test::ScopedEnv> services_;
  std::unique_ptr<vx::test::ScopedEnv> ssh_;
  std::unique_ptr<vx::test::ScopedEnv> smtp_port_;
  vx::test::LoopbackPort smtp_;
  // The names Install succeeded with, so cleanup uninstalls exactly those.
  std::vector<std::string> installed_;

  // The test and the wizard must see the same services: init points VIGILANTIX_SERVICE_DIR at this
  // path, and Install and cleanup open the built-in manager on it.
  std::string ServiceDir() const { return dir_->File("services"); }

  // Installs `name` as a manually started service running tests/fake_service under the own
  // account; with `run` it also starts the service and polls for up to 10 s until the manager
  // reports it running.
  void Install(const std::string& name, const std::string& display, bool run) {
    auto manager = vx::OpenBuiltinServiceManager(ServiceDir(), 2000);
    vx::ServiceConfig c;
    c.name = name;
    c.display_name = display;
    c.binary_path = vx::test::BuiltProgram("tests/fake_service");
    c.start_type = vx::StartType::kManual;
    c.account = OwnUserName();
    // The name is recorded only after a successful install, so cleanup never uninstalls a service
    // that was not installed.
    QVERIFY(manager->Install(c).ok());
    installed_.push_back(name);
    // A service left stopped stays installed, which is how dovecot shows up as a known but not
    // running mail service.
    if (!run) return;
    QVERIFY(manager->Start(name).ok());
    vx::ServiceStatus status;
    QTRY_VERIFY_WITH_TIMEOUT(
        manager->QueryStatus(name, &status).ok() && status.state == vx::ServiceState::kRunning,
        10000);
  }

  // msexchangeis and postfix run and are mail services; MSExchangeIS2 runs but is none;
  // dovecot is one but stopped; cron runs and is none.
  void InstallMailServer() {
    Install("msexchangeis", "Informationsspeicher", true);
    // Differs from msexchangeis only by a trailing digit; because the name comparison is exact, it
    // must not become a row.
    Install("MSExchangeIS2", "Kein Mail-Dienst", true);
    Install("postfix", "Postfix Mail Transport Agent", true);
    Install("dovecot", "Dovecot IMAP", false);
    Install("cron", "Cron", true);
  }

  // The stand-in ssh: mail.example lists a running postfix, every other host cannot log in.
  void FakeSsh() {
    // After skipping the arguments up to "--", `$2` is the host; any host other than mail.example
    // writes "Permission denied" and exits 255. For mail.example, list-units reports postfix
    // running and exim4 inactive, and show gives the ExecStart of postfix.
    dir_->Write("ssh",
                "#!/bin/sh\n"
                "while [ \"$1\" != -- ]; do shift; done\n"
                "case \"$2\" in mail.example) ;;\n"
                "  *) echo 'Permission denied' >&2; exit 255;;\n"
                "esac\n"
                "case \"$*\" in\n"
                "  *list-units*) printf 'postfix.service loaded active running Postfix "
                "Mail Transport Agent\\nexim4.service loaded inactive dead Exim\\n' ;;\n"
                "  *show*) printf 'Id=postfix.service\\nExecStart={ path=/usr/sbin/postfix ; "
                "argv[]=x }\\n' ;;\n"
                "esac\n");
    ::chmod(dir_->File("ssh").c_str(), 0755);
    // VIGILANTIX_SSH makes the wizard call this script instead of ssh.
    ssh_ = std::make_unique<vx::test::ScopedEnv>("VIGILANTIX_SSH", dir_->File("ssh"));
  }

  // Fills the machine and domain fields and clicks Button3; the callers read ListView1 right after
  // the click, so the lookup has finished by then. The domain field may also hold an address.
  static void Ermitteln(QWidget& w, const QString& machine, const QString& domain) {
    Control<QLineEdit>(w, "LabeledEdit1")->setText(machine);
    Control<QLineEdit>(w, "LabeledEdit2")->setText(domain);
    QTest::mouseClick(Control<QPushButton>(w, "Button3"), Qt::LeftButton);
  }

  // Two mail servers, A and B. In ComboBox1 they follow "ABGESCHALTET", so A is index 1 and B
  // index 2, and choosing index 2 stores Mail_Server_Num "1".
  static vx::TClientKonfig ZweiServer() {
    vx::TClientKonfig k;
    k.MailServer = {{"A", "a.site.test", "", "", "SMTP", "a@site.test"},
                    {"B", "b.site.test", "", "", "SMTP", "b@site.test"}};
    return k;
  }

 private slots:
  // all_ran is set true here and checked in cleanup; a dialog step that does not run or leaves its
  // window open makes it false. BeginScript starts the recording that the tests read back through
  // Messages::Shown.
  void init() {
    vx::client::test::Watch().all_ran = true;
    dir_ = std::make_unique<vx::test::TempDir>();
    services_ = std::make_unique<vx::test::ScopedEnv>("VIGILANTIX_SERVICE_DIR", ServiceDir());
    smtp_ = vx::test::Bind(16);
    smtp_port_ = std::make_unique<vx::test::ScopedEnv>("VIGILANTIX_VORLAGE_SMTP_PORT",
                                                       std::to_string(smtp_.port));
    FakeSsh();
    Messages::BeginScript();
  }

  // Teardown order matters: the services are uninstalled while their directory still exists, and
  // the environment variables are restored before the temp directory is deleted. Uninstall results
  // are ignored so that one failure does not keep the others installed.
  void cleanup() {
    Messages::EndScript();
    auto manager = vx::OpenBuiltinServiceManager(ServiceDir(), 2000);
    for (const std::string& name : installed_) (void)manager->Uninstall(name);
    installed_.clear();
    smtp_port_.reset();
    ssh_.reset();
    services_.reset();
    dir_.reset();
    QVERIFY2(vx::client::test::Watch().all_ran, "a dialog step missed its window or left it open");
  }

  // The window as it opens: fields, defaults, the common settings, labels bound to fields.
  // Nothing found on 127.0.0.1 without mail services and no domain: no rows, and
  // "Übernhemen" stays disabled; Escape answers false.
  void opensWithDefaultsAndFindsNothing() {
    Install("cron", "Cron", true);
    ClientContext ctx;
    ctx.konfig = ZweiServer();
    // Prefilled with one event to show that RunVorlage empties the result when the dialog is
    // cancelled.
    TEventListe result{vx::TEvent{}};
    // The callback runs on the form once it is shown modally, so it has to be registered before
    // RunVorlage blocks.
    WhenModal<VorlageForm>([](VorlageForm& w) {
      QCOMPARE(w.windowTitle(), QStringLiteral("Exchangeserver Vorlage"));
      auto* tabs = Control<QTabWidget>(w, "PageControl1");
      QCOMPARE(tabs->currentIndex(), 0);
      QCOMPARE(tabs->tabText(0), QStringLiteral("Datenermittlung"));
      QCOMPARE(Control<QLineEdit>(w, "LabeledEdit1")->text(), QStringLiteral("127.0.0.1"));
      QCOMPARE(Control<QLineEdit>(w, "LabeledEdit2")->text(), QString());
      QCOMPARE(Control<QLabel>(w, "Label1")->text(),
               QStringLiteral("Interne Netzwerk-IP oder Hostname des Exchangeservers"));
      QVERIFY(Control<QLabel>(w, "Label2")->text().startsWith(QStringLiteral("Maildomain [")));
      const char* fields[][2] = {{"Label1", "LabeledEdit1"},
                                 {"Label2", "LabeledEdit2"},
                                 {"Label3", "ComboBox1"},
                                 {"Label4", "ComboBox2"},
                                 {"Label5", "ComboBox3"}};
      for (const auto& f : fields) {
        QCOMPARE(Control<QLabel>(w, f[0])->buddy(), Control<QWidget>(w, f[1]));
      }
      auto* list = Control<QTreeWidget>(w, "ListView1");
      QCOMPARE(list->headerItem()->text(0), QStringLiteral("Nr."));
      QCOMPARE(list->headerItem()->text(1), QStringLiteral("Bezeichnung"));
      QCOMPARE(list->headerItem()->text(2), QStringLiteral("Befehl"));
      QCOMPARE(list->columnWidth(1), 200);
      QCOMPARE(list->columnWidth(0), 30);
      // Only the last column stretches with the window, so it gets at least 250 while the first
      // two keep fixed widths.
      QVERIFY(list->columnWidth(2) >= 250);  // the last column takes what the window adds
      auto* server = Control<QComboBox>(w, "ComboBox1");
      // The "ABGESCHALTET" entry plus A and B from ZweiServer; A is preselected rather than the
      // switched-off entry.
      QCOMPARE(server->count(), 3);
      QCOMPARE(server->itemText(0), QStringLiteral("ABGESCHALTET"));
      QCOMPARE(server->currentText(), QStringLiteral("A"));
      QCOMPARE(Control<QComboBox>(w, "ComboBox2")->currentText(), QStringLiteral("5 Minuten"));
      auto* wiederholung = Control<QComboBox>(w, "ComboBox3");
      QCOMPARE(wiederholung->itemText(0), QStringLiteral("[keine]"));
      // The repeat list starts with "[keine]", so its "5 Minuten" is at index 5.
      QCOMPARE(wiederholung->currentIndex(), 5);
      QCOMPARE(wiederholung->currentText(), QStringLiteral("5 Minuten"));
      auto* ok = Control<QPushButton>(w, "Button1");
      QCOMPARE(ok->text(), QStringLiteral("Übernhemen"));
      QCOMPARE(Control<QPushButton>(w, "Button2")->text(), QStringLiteral("Abbrechen"));
      QVERIFY(ok->isDefault());

      Ermitteln(w, QStringLiteral("127.0.0.1"), QString());
      QCOMPARE(list->topLevelItemCount(), 0);
      QTest::qWait(600);  // three timer steps
      // Even after the timer has run, the button stays disabled while the list has never had rows.
      QVERIFY(!ok->isEnabled());
      QTest::keyClick(&w, Qt::Key_Escape);
    });
    // Escape rejects the dialog, so RunVorlage answers false.
    QVERIFY(!RunVorlage(ctx, QStringLiteral("exchange"), &result));
    QVERIFY(result.empty());
    QCOMPARE(Messages::Shown(), QStringList());
  }

  // Running mail services of this machine and the domain's exchangers become rows, all
  // ticked; the unreachable exchanger is reported and still proposed. What is taken over
  // carries the common settings, and only the ticked rows go.
  void proposesServicesAndExchangers() {
    InstallMailServer();
    vx::test::Dnsmasq dns({"example.test,localhost,10", "example.test,127.0.0.2,20"});
    QVERIFY(dns.WaitReady("example.test"));
    ClientContext ctx;
    ctx.konfig = ZweiServer();
    TEventListe result;
    WhenModal<VorlageForm>([](VorlageForm& w) {
      // The address is given, and only the part after "@" is used as the domain.
      Ermitteln(w, QStringLiteral("127.0.0.1"), QStringLiteral("admin@example.test"));
      auto* list = Control<QTreeWidget>(w, "ListView1");
      QList<QStringList> rows = Rows(list);
      QCOMPARE(rows.size(), 4);
      // Service rows are numbered from 1, and the command leaves the third and fourth parameters
      // empty, hence the two trailing commas.
      QCOMPARE(rows[0], (QStringList{"1", "EX-SVC \"Informationsspeicher\" Host \"127.0.0.1\"",
                                     "CheckService(msexchangeis,127.0.0.1,,)"}));
      QCOMPARE(rows[1],
               (QStringList{"2", "EX-SVC \"Postfix Mail Transport Agent\" Host \"127.0.0.1\"",
                            "CheckService(postfix,127.0.0.1,,)"}));
      // The exchangers in the server's order, whichever that is.
      QStringList mx = {rows[2][1] + " | " + rows[2][2], rows[3][1] + " | " + rows[3][2]};
      // Sorting makes the comparison independent of the order the DNS answer gives.
      mx.sort();
      QCOMPARE(mx, (QStringList{"SMTP Host \"127.0.0.2\" Prio 20 Domain \"example.test\" | "
                                "TryTCPSocket(127.0.0.2:25,,,)",
                                "SMTP Host \"localhost\" Prio 10 Domain \"example.test\" | "
                                "TryTCPSocket(localhost:25,,,)"}));
      for (int i = 0; i < 4; ++i) QCOMPARE(list->topLevelItem(i)->checkState(0), Qt::Checked);
      QCOMPARE(Messages::Shown(), QStringList{kExchangerWarnung});
      auto* ok = Control<QPushButton>(w, "Button1");
      QTRY_VERIFY_WITH_TIMEOUT(ok->isEnabled(), 5000);

      // A later run that finds nothing keeps the button enabled.
      Ermitteln(w, QStringLiteral("127.0.0.1"), QString());
      Ermitteln(w, QStringLiteral("127.0.0.1"), QStringLiteral("admin@example.test"));
      // The second run replaces the rows instead of adding to them, so the count is back at 4 and
      // not 6.
      QCOMPARE(list->topLevelItemCount(), 4);
      QTest::qWait(600);
      QVERIFY(ok->isEnabled());

      // Unticks the postfix row; RunVorlage must then return only three events.
      list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
      Control<QComboBox>(w, "ComboBox1")->setCurrentIndex(2);  // B
      // Index 5 of the downtime list is 10 minutes, checked below as Ausfallzeit 600000 ms.
      Control<QComboBox>(w, "ComboBox2")->setCurrentIndex(5);  // 10 Minuten
      // "[keine]" becomes Wiederholungszeit -1.
      Control<QComboBox>(w, "ComboBox3")->setCurrentIndex(0);  // [keine]
      QTest::mouseClick(ok, Qt::LeftButton);
    });
    QVERIFY(RunVorlage(ctx, QStringLiteral("exchange"), &result));
    QCOMPARE(result.size(), size_t{3});
    // The service row for msexchangeis comes first and keeps its name and host as Param1 and
    // Param2.
    QCOMPARE(result[0].Param1, std::string("msexchangeis"));
    QCOMPARE(result[0].Param2, std::string("127.0.0.1"));
    vx::TEvent defaults;
    // Service events carry the standard texts of CheckService, so the long error text must match
    // them.
    GetStandardTexte(QStringLiteral("CheckService"), defaults);
    QCOMPARE(result[0].FehlerText_Lang, defaults.FehlerText_Lang);
    for (const vx::TEvent& e : result) {
      QVERIFY(e.aktiv);
      // B is combo index 2 and is stored as "1", one less than the index.
      QCOMPARE(e.Mail_Server_Num, std::string("1"));
      QCOMPARE(e.Ausfallzeit, 600000);
      QCOMPARE(e.Wiederholungszeit, -1);
      QVERIFY(!e.invertEvent_1);
    }
    QCOMPARE(result[1].Befehl, std::string("TryTCPSocket"));
    QCOMPARE(result[2].Befehl, std::string("TryTCPSocket"));
    // One warning from each of the two lookups with a domain.
    QCOMPARE(Messages::Shown().size(), 2);  // the warning once per run with a domain

    // The wizard proposes checks on 127.0.0.1; those are answered by this machine's manager.
    // Unticking everything takes nothing over, and still answers true.
    WhenModal<VorlageForm>([](VorlageForm& w) {
      // A new dialog opens with an empty list; the rows of the earlier dialog are not kept.
      QCOMPARE(Control<QTreeWidget>(w, "ListView1")->topLevelItemCount(), 0);
      Ermitteln(w, QStringLiteral("127.0.0.1"), QString());
      auto* list = Control<QTreeWidget>(w, "ListView1");
      // Without a domain, only the two service rows appear.
      QCOMPARE(list->topLevelItemCount(), 2);
      for (int i = 0; i < 2; ++i) list->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
      QTRY_VERIFY_WITH_TIMEOUT(Control<QPushButton>(w, "Button1")->isEnabled(), 5000);
      QTest::mouseClick(Control<QPushButton>(w, "Button1"), Qt::LeftButton);
    });
    // Prefilled again to show that taking over nothing still empties the result.
    result = {vx::TEvent{}};
    QVERIFY(RunVorlage(ctx, QStringLiteral("exchange"), &result));
    QVERIFY(result.empty());
  }

  // What goes wrong is said with its reason, and the other step still runs.
  void failuresAreReported_data() {
    QTest::addColumn<QString>("machine");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("befehle");
    // ssh exits 255 for down.example, and the message names that host; the domain lookup still
    // runs and proposes the reachable exchanger localhost.
    QTest::newRow("ssh cannot log in, exchangers still asked")
        << "down.example" << "example.test"
        << QStringList{"Fehler beim Ermitteln der Exchangedienste. [ssh could not connect or "
                       "log in to down.example]"}
        << QStringList{"TryTCPSocket(localhost:25,,,)"};
    // A machine that starts with "-" would be read by ssh as an option, so it is refused with a
    // message that quotes it; with no domain, no row is left.
    QTest::newRow("no host for ssh")
        << "-oProxyCommand=x" << ""
        << QStringList{"Fehler beim Ermitteln der Exchangedienste. ['-oProxyCommand=x' is not "
                       "a host name ssh may be given]"}
        << QStringList{};
    // ssh works for mail.example, so the running postfix is proposed, and the inactive exim4 is
    // not; DNS does not know nowhere.test.
    QTest::newRow("remote machine, domain that does not exist")
        << "mail.example"
        << "nowhere.test" << QStringList{"Fehler in der DNS Abfrage. [Domain name not found]"}
        << QStringList{"CheckService(postfix,mail.example,,)"};
  }
  void failuresAreReported() {
    QFETCH(QString, machine);
    QFETCH(QString, domain);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, befehle);
    // This dnsmasq knows only example.test, so the other domains get a DNS error.
    vx::test::Dnsmasq dns({"example.test,localhost,10"});
    QVERIFY(dns.WaitReady("example.test"));
    ClientContext ctx;
    TEventListe result;
    QStringList got;
    WhenModal<VorlageForm>([&](VorlageForm& w) {
      Ermitteln(w, machine, domain);
      auto* list = Control<QTreeWidget>(w, "ListView1");
      // Only the command column is compared, since it identifies each proposal.
      for (int i = 0; i < list->topLevelItemCount(); ++i) got << list->topLevelItem(i)->text(2);
      // Button2 cancels, so RunVorlage answers false while the messages stay recorded.
      QTest::mouseClick(Control<QPushButton>(w, "Button2"), Qt::LeftButton);
    });
    QVERIFY(!RunVorlage(ctx, QStringLiteral("exchange"), &result));
    // The exact list shows that each failure is reported once and that localhost brings no
    // reachability warning.
    QCOMPARE(Messages::Shown(), messages);
    QCOMPARE(got, befehle);
  }

  // "Vorlagen" > "Exchange Server überwachen" appends the taken events last first.
  void menuAppendsLastFirst() {
    vx::client::test::MainWindowEnv env;
    // The main window's surroundings bring their own service directory; ours has the services.
    vx::test::ScopedEnv services("VIGILANTIX_SERVICE_DIR", ServiceDir());
    InstallMailServer();
    vx::TClientKonfig k = ZweiServer();
    vx::TEvent alt;
    alt.Name = "alt";
    alt.Befehl = "CheckPing";
    k.Events = {alt};
    // The configuration starts with one event, "alt", which has to stay first.
    QVERIFY(vx::ClientWriteKonfig(env.Base(), vx::KonfigBereich::kAlles, k));
    auto w = env.Open();
    // Tab 2 holds the events list ListView3, whose context menu carries the "Vorlagen" submenu.
    vx::client::test::Find<QTabWidget>(w.get(), "PageControl1")->setCurrentIndex(2);
    auto* view = vx::client::test::Find<QTreeView>(w.get(), "ListView3");
    // The signal is emitted directly instead of clicking, which opens PopupMenu3 at that point.
    emit view->customContextMenuRequested(QPoint(4, 4));
    auto* menu = vx::client::test::Find<QMenu>(w.get(), "PopupMenu3");
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    auto* vorlagen = vx::client::test::Find<QMenu>(w.get(), "Vorlagen1");
    QCOMPARE(vorlagen->title(), QStringLiteral("Vorlagen"));
    // The "Vorlagen" submenu is the last entry of the context menu.
    QCOMPARE(menu->actions().last(), vorlagen->menuAction());
    QAction* exchange = vorlagen->actions().value(0);
    QVERIFY(exchange != nullptr);
    QCOMPARE(exchange->objectName(), QStringLiteral("Exchangeserverberwachen1"));
    QCOMPARE(exchange->text(), QStringLiteral("Exchange Server überwachen"));
    // The popup is closed before triggering, so that the wizard is the only modal window.
    menu->close();
    WhenModal<VorlageForm>([](VorlageForm& w) {
      // The lookup on localhost is also answered by this machine's service manager, so it gives
      // the same two rows.
      Ermitteln(w, QStringLiteral("localhost"), QString());
      QTRY_VERIFY_WITH_TIMEOUT(Control<QPushButton>(w, "Button1")->isEnabled(), 5000);
      QTest::mouseClick(Control<QPushButton>(w, "Button1"), Qt::LeftButton);
    });
    // trigger runs the modal wizard to its end, so the events have been appended when it returns.
    exchange->trigger();
    QStringList names;
    for (const vx::TEvent& e : env.ctx.konfig.Events) names << QString::fromStdString(e.Name);
    // The proposals are postfix in row 2 and Informationsspeicher in row 1; appending last first
    // puts postfix right after "alt".
    QCOMPARE(names,
             (QStringList{"alt", "EX-SVC \"Postfix Mail Transport Agent\" Host \"localhost\"",
                          "EX-SVC \"Informationsspeicher\" Host \"localhost\""}));
    QCOMPARE(view->model()->rowCount(), 3);
    QStringList shown;
    for (int c = 0; c < view->model()->columnCount(); ++c) {
      // The name of the appended postfix event must appear in some column of view row 1.
      shown << view->model()->index(1, c).data().toString();
    }
    QVERIFY2(shown.contains(QStringLiteral("EX-SVC \"Postfix Mail Transport Agent\" Host "
                                           "\"localhost\"")),
             qPrintable(shown.join(" | ")));
    // Nothing failed and no domain was given, so there are no messages.
    QCOMPARE(Messages::Shown(), QStringList());
  }

  // Under a real X server: VX_SCREENSHOT_DIR (and VX_SCREENSHOT_STYLE) ask for a picture of
  // the wizard with proposals.
  void screenshot() {
    // Without VX_SCREENSHOT_DIR there is nowhere to put the pictures, so the test is skipped.
    if (vx::client::test::ScreenshotDir().isEmpty()) QSKIP("no VX_SCREENSHOT_DIR");
    // VX_SCREENSHOT_STYLE picks the style, with kDefaultStyle used when it is unset; the style
    // name goes into the picture file names.
    const QString look =
        qEnvironmentVariable("VX_SCREENSHOT_STYLE", QString::fromLatin1(kDefaultStyle));
    QVERIFY(ApplyStyle(*qApp, look));
    InstallMailServer();
    vx::test::Dnsmasq dns({"example.test,localhost,10", "example.test,127.0.0.2,20"});
    QVERIFY(dns.WaitReady("example.test"));
    ClientContext ctx;
    ctx.konfig = ZweiServer();
    TEventListe result;
    WhenModal<VorlageForm>([&](VorlageForm& w) {
      Ermitteln(w, QStringLiteral("127.0.0.1"), QStringLiteral("admin@example.test"));
      QTRY_VERIFY_WITH_TIMEOUT(Control<QPushButton>(w, "Button1")->isEnabled(), 5000);
      vx::client::test::Screenshot(w, QStringLiteral("vorlage-%1").arg(look));
      // The second picture shows the enlarged window, to capture how the layout grows.
      w.resize(w.width() + 200, w.height() + 150);
      vx::client::test::Screenshot(w, QStringLiteral("vorlage-gross-%1").arg(look));
      // The dialog is cancelled, so RunVorlage answers false.
      QTest::mouseClick(Control<QPushButton>(w, "Button2"), Qt::LeftButton);
    });
    QVERIFY(!RunVorlage(ctx, QStringLiteral("exchange"), &result));
    // Switches back to the system style so that this test does not change the look of later ones.
    ApplyStyle(*qApp, QString::fromLatin1(kSystemStyle));
  }
};

// QTEST_MAIN because the tests open real widgets and windows.
QTEST_MAIN(VorlageTest)
#include "vorlage_test.moc"
