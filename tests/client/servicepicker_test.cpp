// The picker of services (TForm21) on the built-in service manager of this machine and on a
// remote machine's systemd reached through a stand-in for ssh.
#include <sys/stat.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <functional>
#include <memory>

#include "platform/servicelisting.h"
#include "client/servicecontrol/servicecontrol.h"
#include "client/servicecontrol/servicepicker.h"
#include "client/ui/messages.h"
#include "platform/servicemanager.h"
#include "support/scoped_env.h"
#include "support/tempdir.h"

using namespace vx::client;

namespace {

// Looks a control up by object name in the one picker instance; a name that is not found stops the
// whole run with qFatal, so callers may use the pointer without a check.
template <typename T>
T* Child(const char* name) {
  T* w = ServicePicker::Instance().findChild<T*>(QString::fromLatin1(name));
  if (w == nullptr) qFatal("no control %s", name);
  return w;
}

QTreeWidget* List() {
  return Child<QTreeWidget>("ListView1");
}

// Reads the five columns of row i, which must be below topLevelItemCount(); column 0 holds the
// number the service had in the full list, so a filtered row can show 3 as its first cell.
QStringList Row(int i) {
  QStringList cells;
  QTreeWidgetItem* item = List()->topLevelItem(i);
  for (int c = 0; c < 5; ++c) cells << item->text(c);
  return cells;
}

// Column 1 of every row now shown, in list order, so after a filter it holds only the rows the
// filter kept.
QStringList Aliases() {
  QStringList names;
  for (int i = 0; i < List()->topLevelItemCount(); ++i) names << List()->topLevelItem(i)->text(1);
  return names;
}

QStringList SelectedAliases() {
  QStringList names;
  for (QTreeWidgetItem* item : List()->selectedItems()) names << item->text(1);
  return names;
}

// What went wrong around a picker run; each test's cleanup insists there was nothing.
QStringList g_problems;

enum class Close { kByAction, kByTest };

// Runs `while_open` once the picker is shown. kByAction: what it did must have closed the
// picker; kByTest: the test closes it afterwards, as Abbruch would.
bool RunPicker(QString& name, QString& machine, Close close,
               const std::function<void()>& while_open) {
  // Set only inside the posted call, so it tells whether SelectService ran an event loop at all.
  bool ran = false;
  // A zero timer posted before SelectService fires from the first event loop that runs, which is
  // the one the picker waits in.
  QTimer::singleShot(0, [&] {
    ran = true;
    while_open();
    // Whatever the mode, reject() closes a picker still open, so SelectService returns instead of
    // leaving the test waiting forever.
    if (ServicePicker::Instance().isVisible()) {
      if (close == Close::kByAction) g_problems << QStringLiteral("the picker stayed open");
      ServicePicker::Instance().reject();
    }
  });
  // name and machine go in as preselection and target and come back as the chosen row; the tests
  // below expect them unchanged when nothing is taken.
  const bool accepted = SelectService(name, machine);
  if (!ran) g_problems << QStringLiteral("the picker was never shown");
  return accepted;
}

// Output shaped like systemctl list-units: unit, load, active, sub, description. The not-found
// line is not listed (three rows are expected from four lines), and the escaped name is kept as it
// stands.
const char kUnits[] =
    "  cron.service   loaded    active   running Regular background program processing daemon\n"
    "\xE2\x97\x8F broken.service not-found inactive dead  broken.service\n"
    "  ssh.service    loaded    inactive dead    OpenBSD Secure Shell server\n"
    "  systemd-fsck@dev-disk-by\\x2duuid-1.service loaded inactive dead File System Check\n";
// Output shaped like systemctl show, two records split by a blank line, with Id and ExecStart in
// either order; the path comes from path=, giving /usr/sbin/cron and /usr/sbin/sshd.
const char kShow[] =
    "Id=cron.service\n"
    "ExecStart={ path=/usr/sbin/cron ; argv[]=/usr/sbin/cron -f ; ignore_errors=no ; "
    "start_time=[n/a] ; stop_time=[n/a] ; pid=0 ; code=(null) ; status=0/0 }\n"
    "\n"
    "ExecStart={ path=/usr/sbin/sshd ; argv[]=/usr/sbin/sshd -D ; ignore_errors=no }\n"
    "Id=ssh.service\n";

}  // namespace

class ServicePickerTest : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<vx::test::TempDir> dir_;
  std::unique_ptr<vx::test::ScopedEnv> service_dir_;
  // Set only by FakeSsh; reset in cleanup with the other variables before the directory goes away.
  std::unique_ptr<vx::test::ScopedEnv> ssh_;

  // Writes the record into the same directory that VIGILANTIX_SERVICE_DIR names, so the picker's
  // local list sees it.
  void Install(const std::string& name, const std::string& display, const std::string& path) {
    vx::ServiceConfig c;
    c.name = name;
    c.display_name = display;
    c.binary_path = path;
    QVERIFY(vx::OpenBuiltinServiceManager(dir_->File("services"))->Install(c).ok());
  }

  // A stand-in for ssh: a script that logs its arguments and answers like `body`.
  void FakeSsh(const std::string& body) {
    const std::string script = dir_->File("ssh");
    // Each call appends its arguments as one line to ssh.log before the body runs, so the log
    // holds the calls in order.
    dir_->Write("ssh", "#!/bin/sh\necho \"$@\" >> " + dir_->File("ssh.log") + "\n" + body);
    ::chmod(script.c_str(), 0755);
    ssh_ = std::make_unique<vx::test::ScopedEnv>("VIGILANTIX_SSH", script);
  }

 private slots:
  // Installed in the order alpha, beta, gamma, which the tests expect as list order and as the
  // numbers 1 to 3.
  void init() {
    g_problems.clear();
    dir_ = std::make_unique<vx::test::TempDir>();
    service_dir_ =
        std::make_unique<vx::test::ScopedEnv>("VIGILANTIX_SERVICE_DIR", dir_->File("services"));
    Install("alpha", "Alpha Dienst", "/opt/a/alpha");
    Install("beta", "Beta", "/opt/b/beta");
    Install("gamma", "Gamma", "/srv/WATCHER/gamma");
    Messages::BeginScript();
  }

  void cleanup() {
    // Checked before anything is torn down, so a problem counts against the test that caused it.
    QVERIFY2(g_problems.isEmpty(), qPrintable(g_problems.join(QLatin1Char(' '))));
    Messages::EndScript();
    ssh_.reset();
    service_dir_.reset();
    dir_.reset();
  }

  void controlsAsLaidOut() {
    ServicePicker& p = ServicePicker::Instance();
    QCOMPARE(p.windowTitle(), QStringLiteral("Dienst auswählen"));
    QTreeWidgetItem* header = List()->headerItem();
    QStringList heads;
    for (int c = 0; c < 5; ++c) heads << header->text(c);
    QCOMPARE(heads, QStringList({"Nr.", "Alias", "DisplayName", "Status", "EXE Pfad"}));
    QCOMPARE(List()->columnWidth(1), 100);
    QCOMPARE(List()->columnWidth(2), 150);
    QCOMPARE(List()->columnWidth(3), 80);
    QCOMPARE(List()->columnWidth(4), 300);
    QCOMPARE(Child<QPushButton>("Button1")->text(), QStringLiteral("Übernehmen"));
    QCOMPARE(Child<QPushButton>("Button2")->text(), QStringLiteral("Abbruch"));
    QVERIFY(Child<QPushButton>("Button3")->isHidden());
    // As default button, Übernehmen is what Enter in the dialog triggers.
    QVERIFY(Child<QPushButton>("Button1")->isDefault());
  }

  // Load, preselection by name, a filter in small letters that finds capitals in a path and
  // keeps the full-list number, and Übernehmen on the chosen row.
  void localListFilterAndTake() {
    QString name = QStringLiteral("beta");
    QString machine;
    QStringList before_filter;
    QStringList selected;
    const bool accepted = RunPicker(name, machine, Close::kByAction, [&] {
      before_filter = Aliases();
      selected = SelectedAliases();
      // The button is hidden but click() still fires it; what it shows, the aliases joined by ';',
      // is checked after the picker closes.
      Child<QPushButton>("Button3")->click();
      // Lowercase text matches the capitals in /srv/WATCHER/gamma, and the kept row still shows 3
      // as its number.
      QTest::keyClicks(Child<QLineEdit>("Edit1"), QStringLiteral("watcher"));
      QCOMPARE(List()->topLevelItemCount(), 1);
      QCOMPARE(Row(0), QStringList({"3", "gamma", "Gamma", "Stopped", "/srv/WATCHER/gamma"}));
      // Übernehmen needs a selected row; without one it refuses, as the next test shows.
      List()->topLevelItem(0)->setSelected(true);
      QTest::mouseClick(Child<QPushButton>("Button1"), Qt::LeftButton);
    });
    QCOMPARE(before_filter, QStringList({"alpha", "beta", "gamma"}));
    QCOMPARE(selected, QStringList{QStringLiteral("beta")});
    QVERIFY(accepted);
    QCOMPARE(name, QStringLiteral("gamma"));
    QCOMPARE(machine, QString());
    QCOMPARE(Messages::Shown(), QStringList{QStringLiteral("alpha;beta;gamma")});
  }

  void unknownNameSelectsNothingAndTakingNothingIsRefused() {
    QString name = QStringLiteral("delta");
    QString machine;
    // Starts non-empty so an empty result proves the call ran and found no selection.
    QStringList selected{QStringLiteral("<not run>")};
    const bool accepted = RunPicker(name, machine, Close::kByAction, [&] {
      selected = SelectedAliases();
      QTest::mouseClick(Child<QPushButton>("Button1"), Qt::LeftButton);
    });
    QVERIFY(!accepted);
    QVERIFY(selected.isEmpty());
    QCOMPARE(name, QStringLiteral("delta"));
    QCOMPARE(Messages::Shown(), QStringList{QStringLiteral("Es wurde kein Dienst ausgewählt.")});
    QVERIFY(!ServicePicker::Instance().isVisible());
  }

  void doubleClickTakesAbbruchAndEscapeDoNot() {
    QString name;
    QString machine;
    QVERIFY(RunPicker(name, machine, Close::kByAction, [&] {
      // Row 0 is alpha because the list follows install order.
      QTreeWidgetItem* alpha = List()->topLevelItem(0);
      // A view takes a double click only on the row the press before it was on.
      QTest::mouseClick(List()->viewport(), Qt::LeftButton, {},
                        List()->visualItemRect(alpha).center());
      QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {},
                         List()->visualItemRect(alpha).center());
    }));
    QCOMPARE(name, QStringLiteral("alpha"));

    // Abbruch and Escape both close without taking a row; the name going in must come back
    // untouched and no message is shown.
    name = QStringLiteral("beta");
    QVERIFY(!RunPicker(name, machine, Close::kByAction,
                       [&] { QTest::mouseClick(Child<QPushButton>("Button2"), Qt::LeftButton); }));
    QVERIFY(!RunPicker(name, machine, Close::kByAction,
                       [&] { QTest::keyClick(List(), Qt::Key_Escape); }));
    QCOMPARE(name, QStringLiteral("beta"));
    QVERIFY(Messages::Shown().isEmpty());
  }

  // A record that cannot be read spoils the whole load: message and an empty list.
  void brokenLocalRecordEmptiesTheList() {
    // A record with only a Name line cannot be read, and the whole load fails with it.
    dir_->Write("services/kaputt.service", "Name=kaputt\n");
    QString name;
    QString machine;
    int rows = -1;
    // The failed load leaves the picker open with an empty list, so the test closes it.
    QVERIFY(!RunPicker(name, machine, Close::kByTest, [&] { rows = List()->topLevelItemCount(); }));
    QCOMPARE(rows, 0);
    QCOMPARE(Messages::Shown().size(), 1);
    QVERIFY2(Messages::Shown()[0].startsWith(QStringLiteral("Fehler: ")) &&
                 Messages::Shown()[0].contains(QStringLiteral("kaputt")),
             qPrintable(Messages::Shown()[0]));
  }

  void unreachableMachineShowsTheReasonAndNoRows() {
    // ssh itself ends with 255 when it cannot connect or log in, which the picker turns into that
    // reason.
    FakeSsh("exit 255\n");
    QString name = QStringLiteral("cron");
    QString machine = QStringLiteral("host.invalid");
    int rows = -1;
    QVERIFY(!RunPicker(name, machine, Close::kByTest, [&] { rows = List()->topLevelItemCount(); }));
    QCOMPARE(rows, 0);
    QCOMPARE(
        Messages::Shown(),
        QStringList{QStringLiteral("Fehler: ssh could not connect or log in to host.invalid")});
    QCOMPARE(machine, QStringLiteral("host.invalid"));
  }

  void remoteMachineListsItsServices() {
    dir_->Write("units.txt", kUnits);
    dir_->Write("show.txt", kShow);
    // Answers the list-units call with units.txt and the show call with show.txt; any other call
    // fails.
    FakeSsh(
        "case \"$*\" in\n"
        "  *list-units*) cat " +
        dir_->File("units.txt") +
        " ;;\n"
        "  *show*) cat " +
        dir_->File("show.txt") +
        " ;;\n"
        "  *) exit 1 ;;\n"
        "esac\n");
    QString name = QStringLiteral("ssh");
    QString machine = QStringLiteral("server7");
    QList<QStringList> rows;
    QVERIFY(RunPicker(name, machine, Close::kByAction, [&] {
      for (int i = 0; i < List()->topLevelItemCount(); ++i) rows << Row(i);
      QTest::mouseClick(Child<QPushButton>("Button1"), Qt::LeftButton);
    }));
    // broken.service, which is not-found, gives no row.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0], QStringList({"1", "cron", "Regular background program processing daemon",
                                   "Running", "/usr/sbin/cron"}));
    QCOMPARE(rows[1],
             QStringList({"2", "ssh", "OpenBSD Secure Shell server", "Stopped", "/usr/sbin/sshd"}));
    // A name systemd escaped is not handed to the remote shell: listed, without a path.
    QCOMPARE(rows[2], QStringList({"3", "systemd-fsck@dev-disk-by\\x2duuid-1", "File System Check",
                                   "Stopped", ""}));
    QCOMPARE(name, QStringLiteral("ssh"));
    QCOMPARE(machine, QStringLiteral("server7"));
    // The first call lists units and the second asks for Id and ExecStart of cron and ssh only;
    // each puts BatchMode, a five-second timeout and "--" before the host.
    const QStringList calls = QString::fromStdString(dir_->Read("ssh.log")).split('\n');
    QVERIFY(calls[0].startsWith(QStringLiteral(
        "-o BatchMode=yes -o ConnectTimeout=5 -- server7 systemctl list-units --type=service")));
    QCOMPARE(calls[1], QStringLiteral("-o BatchMode=yes -o ConnectTimeout=5 -- server7 systemctl "
                                      "show -p Id,ExecStart -- cron.service ssh.service"));

    // Enter in the machine field lists that machine again instead of taking a row.
    name.clear();
    QVERIFY(!RunPicker(name, machine, Close::kByTest, [&] {
      auto* edit = Child<QLineEdit>("LabeledEdit1");
      // A host that begins with a dash is refused with a message and the list is left empty.
      edit->setText(QStringLiteral("-oProxyCommand=x"));
      QTest::keyClick(edit, Qt::Key_Return);
      rows.clear();
      rows << Aliases();
    }));
    // rows holds exactly one entry, the empty alias list read after the refused host.
    QCOMPARE(rows, QList<QStringList>{QStringList()});
    QCOMPARE(Messages::Shown(),
             QStringList{
                 QStringLiteral("Fehler: '-oProxyCommand=x' is not a host name ssh may be given")});
  }

  void remoteAnswerWithAStateOfNoNumberIsAnError() {
    std::vector<vx::ListedService> services;
    // A line whose active state is not one the parser knows makes the whole parse fail with this
    // message.
    vx::Status s = vx::ParseRemoteUnitList("a.service loaded bouncing x A\n", &services);
    QVERIFY(!s.ok());
    QCOMPARE(QString::fromStdString(s.message()), QStringLiteral("Service State unknown"));
    // Lines that are not units are no error.
    QVERIFY(vx::ParseRemoteUnitList("\n0 loaded units listed.\nfoo\n", &services).ok());
    QVERIFY(services.empty());
  }
};

// QTEST_MAIN builds the application and runs each private slot between init and cleanup.
QTEST_MAIN(ServicePickerTest)
#include "servicepicker_test.moc"
