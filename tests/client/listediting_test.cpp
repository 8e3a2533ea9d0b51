// Editing the three lists from the main window: context menus and their enabling, "+", "-",
// double click, the delete questions, moves (mail servers carrying the events' references,
// events by their number while the search hides rows) and the events' bulk items.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTreeView>
#include <QWindow>
#include <QtTest>

#include "client/catalogue/sensoren.h"
#include "client/eventeditor/eventform.h"
#include "client/mailserver/mailserverform.h"
#include "client/styles/styles.h"
#include "client/ui/messages.h"
#include "client/users/benutzerform.h"
#include "mainwindow_env.h"
#include "modal.h"
#include "screenshot.h"

using namespace vx::client;
using vx::client::test::Control;
using vx::client::test::Find;
using vx::client::test::MainWindowEnv;
using vx::client::test::WhenModal;

namespace {

struct ListNames {
  int tab;
  const char* view;
  const char* menu;
  const char* items[5];  // neu, löschen, duplizieren, hoch, runter
  const char* plus;
  const char* minus;
};

const ListNames kMail = {
    1,
    "ListView1",
    "PopupMenu1",
    {"neu1", "Eintraglschen1", "duplizieren1", "Eintraghoch1", "Eintragrunter1"},
    "Panel33",
    "Panel34"};
const ListNames kEvents = {2,
                           "ListView3",
                           "PopupMenu3",
                           {"neu3", "lschen2", "duplizieren3", "Eintraghoch3", "Eintragrunter3"},
                           "Panel35",
                           "Panel36"};
const ListNames kUsers = {3,
                          "ListView2",
                          "PopupMenu2",
                          {"neu2", "lschen1", "duplizieren2", "Eintraghoch2", "Eintragrunter2"},
                          "Panel37",
                          "Panel38"};

const ListNames& Names(int which) {
  return which == 0 ? kMail : which == 1 ? kEvents : kUsers;
}

vx::TEvent Event(const char* name, const char* server_num, const char* befehl = "CheckPing") {
  vx::TEvent e;
  e.Name = name;
  e.Befehl = befehl;
  e.Param1 = "ziel";
  e.Mail_Server_Num = server_num;
  e.aktiv = true;
  return e;
}

vx::TBenutzer User(const char* name, const char* bits = ";pultaris;") {
  return {"X", name, "pw", std::string("Konto ") + name, bits};
}

// The sample configuration: servers A and B, events on each, three accounts.
vx::TClientKonfig Sample() {
  vx::TClientKonfig k;
  k.MailNachStandard = "an@site.test";
  k.MailServer = {{"A", "a.site.test", "", "", "SMTP", "a@site.test"},
                  {"B", "b.site.test", "", "", "SMTPSSL", "b@site.test"}};
  k.Events = {Event("eins", "0"), Event("zwei", "1", "CheckDriveSpace"), Event("drei", "0")};
  k.Benutzer = {User("admin"), User("web", ";webserver;"), User("gast")};
  return k;
}

QTreeView* View(QWidget* w, const ListNames& n) {
  return Find<QTreeView>(w, n.view);
}

// Shows the list's tab first: the mail servers tab rebuilds its view when it is shown.
void SelectRow(QWidget* w, const ListNames& n, int row) {
  Find<QTabWidget>(w, "PageControl1")->setCurrentIndex(n.tab);
  QTreeView* v = View(w, n);
  if (row < 0) {
    v->selectionModel()->clearSelection();
  } else {
    v->setCurrentIndex(v->model()->index(row, 0));
  }
}

// Opens the list's context menu as a right click would and returns it, open.
QMenu* OpenMenu(QWidget* w, const ListNames& n) {
  QTreeView* v = View(w, n);
  emit v->customContextMenuRequested(QPoint(4, 4));
  QMenu* m = Find<QMenu>(w, n.menu);
  if (!QTest::qWaitForWindowExposed(m)) qWarning("menu not shown");
  return m;
}

QAction* Item(QMenu* m, const char* name) {
  for (QAction* a : m->actions()) {
    if (a->objectName() == QLatin1String(name)) return a;
  }
  qFatal("no item %s", name);
}

// Chooses an item the way a click does: the menu closes, then the item runs.
void Choose(QMenu* m, const char* name) {
  QAction* a = Item(m, name);
  QVERIFY2(a->isEnabled(), name);
  m->close();
  a->trigger();
}

QStringList Column(QTreeView* v, int column) {
  QStringList cells;
  for (int r = 0; r < v->model()->rowCount(); ++r) {
    cells << v->model()->index(r, column).data().toString();
  }
  return cells;
}

int SelectedRow(QTreeView* v) {
  const QModelIndexList rows = v->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

}  // namespace

class ListEditingTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    vx::client::test::Watch().all_ran = true;
    Messages::BeginScript();
  }
  void cleanup() {
    Messages::EndScript();
    QVERIFY2(vx::client::test::Watch().all_ran, "a dialog step missed its window or left it open");
  }

  // The items of each menu and which of them can be chosen, decided when the menu opens.
  void menuEnabling_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("row");          // -1: no selection
    QTest::addColumn<QString>("enabled");  // neu, löschen, duplizieren, hoch, runter as 0/1
    for (int which = 0; which < 3; ++which) {
      const int last = which == 0 ? 1 : 2;
      const char* list = which == 0 ? "mail" : which == 1 ? "events" : "users";
      QTest::addRow("%s none", list) << which << -1 << "10000";
      QTest::addRow("%s first", list) << which << 0 << "11101";
      QTest::addRow("%s last", list) << which << last << "11110";
    }
    QTest::addRow("events middle") << 1 << 1 << "11111";
  }
  void menuEnabling() {
    QFETCH(int, which);
    QFETCH(int, row);
    QFETCH(QString, enabled);
    MainWindowEnv env;
    QVERIFY(vx::ClientWriteKonfig(env.Base(), vx::KonfigBereich::kAlles, Sample()));
    auto w = env.Open();
    const ListNames& n = Names(which);
    Find<QTabWidget>(w.get(), "PageControl1")->setCurrentIndex(n.tab);
    SelectRow(w.get(), n, row);
    QMenu* m = OpenMenu(w.get(), n);
    QString got;
    QStringList texts;
    for (const char* item : n.items) {
      got += Item(m, item)->isEnabled() ? u'1' : u'0';
      texts << Item(m, item)->text();
    }
    QCOMPARE(texts,
             (QStringList{"neu", "löschen", "duplizieren", "Eintrag hoch", "Eintrag runter"}));
    QCOMPARE(got, enabled);
    QStringList all;
    for (QAction* a : m->actions()) all << (a->isSeparator() ? QStringLiteral("-") : a->text());
    if (which == 1) {
      QCOMPARE(all.mid(5), (QStringList{"-", "alle aktivieren", "alle deaktivieren",
                                        "alle Mailtexte auf Standard setzen", "-", "Vorlagen"}));
      // The templates are always enabled, whatever the selection.
      QVERIFY(m->actions().last()->isEnabled());
    } else {
      QCOMPARE(all.size(), 5);
    }
    m->close();
  }

  // Moving server B above A: the events follow their server through both saves and a reload.
  void movingAServerKeepsEventsOnIt() {
    MainWindowEnv env;
    QVERIFY(vx::ClientWriteKonfig(env.Base(), vx::KonfigBereich::kAlles, Sample()));
    auto w = env.Open();
    SelectRow(w.get(), kMail, 1);
    Choose(OpenMenu(w.get(), kMail), "Eintraghoch1");
    QCOMPARE(Column(View(w.get(), kMail), 0), (QStringList{"B", "A"}));
    QCOMPARE(SelectedRow(View(w.get(), kMail)), 0);
    Find<QPushButton>(w.get(), "ButtonMailServerUebernehmen")->click();
    Find<QPushButton>(w.get(), "ButtonEventsUebernehmen")->click();
    Find<QPushButton>(w.get(), "ButtonMailServerNeu")->click();
    Find<QPushButton>(w.get(), "ButtonEventsNeu")->click();
    vx::TClientKonfig read;
    vx::ClientReadKonfig(env.Base(), vx::KonfigBereich::kAlles, read);
    const vx::TClientKonfig before = Sample();
    for (const vx::TClientKonfig* k : {&env.ctx.konfig, &read}) {
      QCOMPARE(k->MailServer.size(), size_t{2});
      QCOMPARE(k->MailServer[0].Name, std::string("B"));
      QCOMPARE(k->Events.size(), size_t{3});
      for (size_t i = 0; i < 3; ++i) {
        const auto was = static_cast<size_t>(std::stoi(before.Events[i].Mail_Server_Num));
        const auto now = static_cast<size_t>(std::stoi(k->Events[i].Mail_Server_Num));
        QCOMPARE(k->MailServer[now].Name, before.MailServer[was].Name);
      }
    }
    QCOMPARE(read.Events[0].Mail_Server_Num, std::string("1"));
    QCOMPARE(read.Events[1].Mail_Server_Num, std::string("0"));
  }

  // Event 2 hidden by the search: moving event 3 up swaps it with event 2; the view still
  // shows events 1 and 3 in that order, event 3 stays selected and is now number 2.
  void filteredMove() {
    MainWindowEnv env;
    QVERIFY(vx::ClientWriteKonfig(env.Base(), vx::KonfigBereich::kAlles, Sample()));
    auto w = env.Open();
    Find<QTabWidget>(w.get(), "PageControl1")->setCurrentIndex(2);
    auto* search = Find<QLineEdit>(w.get(), "Edit2");
    search->setFocus();
    search->setText(QStringLiteral("ping"));
    QTreeView* v = View(w.get(), kEvents);
    QCOMPARE(Column(v, 2), (QStringList{"eins", "drei"}));
    SelectRow(w.get(), kEvents, 1);
    QMenu* m = OpenMenu(w.get(), kEvents);
    QVERIFY(!Item(m, "Eintragrunter3")->isEnabled());
    Choose(m, "Eintraghoch3");
    QCOMPARE(Column(v, 2), (QStringList{"eins", "drei"}));
    QCOMPARE(Column(v, 0), (QStringList{"1", "2"}));
    QCOMPARE(SelectedRow(v), 1);
    QCOMPARE(w->SelectedEventIndex(), 1);
    QStringList order;
    for (const vx::TEvent& e : env.ctx.konfig.Events) order << QString::fromStdString(e.Name);
    QCOMPARE(order, (QStringList{"eins", "drei", "zwei"}));

    // The bulk items reach the hidden event too.
    Choose(OpenMenu(w.get(), kEvents), "alledeaktivieren1");
    for (const vx::TEvent& e : env.ctx.konfig.Events) QVERIFY(!e.aktiv);
    QCOMPARE(Column(v, 1), (QStringList{" ", " "}));
    Choose(OpenMenu(w.get(), kEvents), "alleaktivieren1");
    for (const vx::TEvent& e : env.ctx.konfig.Events) QVERIFY(e.aktiv);
    QCOMPARE(Column(v, 1), (QStringList{"X", "X"}));
    env.ctx.konfig.Events[2].FehlerText_Kurz = "eigen";
    Choose(OpenMenu(w.get(), kEvents), "alleMailtexteaufStandradsetzen1");
    vx::TEvent drive = Event("zwei", "1", "CheckDriveSpace");
    GetStandardTexte(QStringLiteral("CheckDriveSpace"), drive);
    QVERIFY(!drive.FehlerText_Kurz.empty());
    QVERIFY(env.ctx.konfig.Events[2] == drive);
    QCOMPARE(Messages::Shown(), QStringList());
  }

  // Each list's question; Nein keeps the entry, Ja removes it and the view is rebuilt.
  void deleteAsks_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("frage");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("mail server") << 0 << 0 << "Wollen Sie den Mailserver \"A\" wirklich löschen?"
                                 << QStringList{"B"};
    QTest::newRow("event") << 1 << 1 << "Wollen Sie das Event \"zwei\" wirklich löschen?"
                           << QStringList{"eins", "drei"};
    QTest::newRow("user") << 2 << 2 << "Wollen Sie den Benutzer \"Konto gast\" wirklich löschen?"
                          << QStringList{"Konto admin", "Konto web"};
  }
  void deleteAsks() {
    QFETCH(int, which);
    QFETCH(int, row);
    QFETCH(QString, frage);
    QFETCH(QStringList, left);
    MainWindowEnv env;
    QVERIFY(vx::ClientWriteKonfig(env.Base(), vx::KonfigBereich::kAlles, Sample()));
    auto w = env.Open();
    const ListNames& n = Names(which);
    const int name_column = which == 1 ? 2 : 0;
    QTreeView* v = View(w.get(), n);
    const QStringList before = Column(v, name_column);
    Find<QTabWidget>(w.get(), "PageControl1")->setCurrentIndex(n.tab);
    SelectRow(w.get(), n, row);
    Messages::ScriptAnswer(false);
    Choose(OpenMenu(w.get(), n), n.items[1]);
    QCOMPARE(Column(v, name_column), before);
    SelectRow(w.get(), n, row);
    Messages::ScriptAnswer(true);
    Find<QPushButton>(w.get(), n.minus)->click();
    QCOMPARE(Column(v, name_column), left);
    QCOMPARE(Messages::Shown(), (QStringList{frage, frage}));
    QCOMPARE(Messages::ShownKinds(),
             (QList<MessageKind>{MessageKind::kWarning, MessageKind::kWarning}));
    // Mail servers and users select their first row again; events stay without selection.
    QCOMPARE(SelectedRow(v), which == 1 ? -1 : 0);
  }

  // Deleting the last server empties the view and "-" goes at the next timer step.
  void minusGoesWithTheLastEntry() {
    MainWindowEnv env;
    vx::TClientKonfig k = Sample();
    k.MailServer.resize(1);
    QVERIFY(vx::ClientWriteKonfig(env.Base(), vx::KonfigBereich::kAlles, k));
    auto w = env.Open();
    Find<QTabWidget>(w.get(), "PageControl1")->setCurrentIndex(1);
    auto* minus = Find<QPushButton>(w.get(), "Panel34");
    QTRY_VERIFY_WITH_TIMEOUT(minus->isVisible(), 5000);
    Messages::ScriptAnswer(true);
    minus->click();
    QCOMPARE(View(w.get(), kMail)->model()->rowCount(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!minus->isVisible(), 5000);
    QVERIFY(env.ctx.konfig.MailServer.empty());
    // Without a selection "-" and the menu's delete do nothing.
    minus->click();
    QCOMPARE(Messages::Shown().size(), 1);
  }

  // "+", double click and "duplizieren" open each list's editor as new, on the entry, and
  // as a copy appended at the end.
  void editorsFromTheLists() {
    MainWindowEnv env;
    QVERIFY(vx::ClientWriteKonfig(env.Base(), vx::KonfigBereich::kAlles, Sample()));
    auto w = env.Open();
    Find<QTabWidget>(w.get(), "PageControl1")->setCurrentIndex(1);
    WhenModal<MailServerForm>([](MailServerForm& d) {
      QCOMPARE(Control<QPushButton>(d, "Button1")->text(), QStringLiteral("Hinzufügen"));
      Control<QLineEdit>(d, "Edit2")->setText(QStringLiteral("neu.site.test"));
      Control<QPushButton>(d, "Button1")->click();
    });
    Find<QPushButton>(w.get(), "Panel33")->click();
    QCOMPARE(Column(View(w.get(), kMail), 1),
             (QStringList{"a.site.test", "b.site.test", "neu.site.test"}));

    QTreeView* users = View(w.get(), kUsers);
    Find<QTabWidget>(w.get(), "PageControl1")->setCurrentIndex(3);
    WhenModal<BenutzerForm>([](BenutzerForm& d) {
      QCOMPARE(Control<QLineEdit>(d, "Edit2")->text(), QStringLiteral("web"));
      Control<QLineEdit>(d, "Edit1")->setText(QStringLiteral("Webzugang"));
      Control<QPushButton>(d, "Button1")->click();
    });
    const QPoint row1 = users->visualRect(users->model()->index(1, 0)).center();
    QTest::mouseClick(users->viewport(), Qt::LeftButton, {}, row1);
    QTest::mouseDClick(users->viewport(), Qt::LeftButton, {}, row1);
    QCOMPARE(Column(users, 0), (QStringList{"Konto admin", "Webzugang", "Konto gast"}));

    SelectRow(w.get(), kUsers, 0);
    WhenModal<BenutzerForm>([](BenutzerForm& d) {
      QCOMPARE(Control<QLineEdit>(d, "Edit2")->text(), QStringLiteral("admin"));
      Control<QPushButton>(d, "Button1")->click();
    });
    Choose(OpenMenu(w.get(), kUsers), "duplizieren2");
    QCOMPARE(Column(users, 1), (QStringList{"admin", "web", "gast", "admin"}));

    // A duplicated event: same name at the end, the view without selection.
    SelectRow(w.get(), kEvents, 0);
    WhenModal<EventForm>([](EventForm& d) { Control<QPushButton>(d, "Button10")->click(); });
    Choose(OpenMenu(w.get(), kEvents), "duplizieren3");
    QCOMPARE(Column(View(w.get(), kEvents), 2), (QStringList{"eins", "zwei", "drei", "eins"}));
    QCOMPARE(SelectedRow(View(w.get(), kEvents)), -1);
  }

  // Taking the client right from the last account that had it is the dialog's to allow and
  // the save's to refuse.
  void lastClientUserIsGuardedOnSave() {
    MainWindowEnv env;
    vx::TClientKonfig k = Sample();
    k.Benutzer = {User("admin"), User("web", ";webserver;")};
    QVERIFY(vx::ClientWriteKonfig(env.Base(), vx::KonfigBereich::kAlles, k));
    const QByteArray file = env.ReadFile(QStringLiteral("Benutzer.cfg"));
    auto w = env.Open();
    Find<QTabWidget>(w.get(), "PageControl1")->setCurrentIndex(3);
    SelectRow(w.get(), kUsers, 0);
    WhenModal<BenutzerForm>([](BenutzerForm& d) {
      Control<QCheckBox>(d, "CheckBox1")->setChecked(false);
      Control<QPushButton>(d, "Button1")->click();
    });
    QTreeView* users = View(w.get(), kUsers);
    emit users->doubleClicked(users->model()->index(0, 0));
    QCOMPARE(env.ctx.konfig.Benutzer[0].aktiv, std::string());
    Find<QPushButton>(w.get(), "ButtonBenutzerUebernehmen")->click();
    QCOMPARE(Messages::Shown(),
             QStringList{QStringLiteral("Benutzer können nicht gespeichert werden, weil es dann "
                                        "keinen Benutzer mehr gibt, der sich am Pultaris anmelden "
                                        "darf.")});
    QCOMPARE(env.ReadFile(QStringLiteral("Benutzer.cfg")), file);
  }

  // Under a real X server: VX_SCREENSHOT_DIR (and VX_SCREENSHOT_STYLE) ask for pictures of
  // each list's context menu over its tab.
  void screenshots() {
    if (vx::client::test::ScreenshotDir().isEmpty()) QSKIP("no VX_SCREENSHOT_DIR");
    const QString look =
        qEnvironmentVariable("VX_SCREENSHOT_STYLE", QString::fromLatin1(kDefaultStyle));
    QVERIFY(ApplyStyle(*qApp, look));
    for (int which = 0; which < 3; ++which) {
      MainWindowEnv env;
      QVERIFY(vx::ClientWriteKonfig(env.Base(), vx::KonfigBereich::kAlles, Sample()));
      auto w = env.Open();
      const ListNames& n = Names(which);
      Find<QTabWidget>(w.get(), "PageControl1")->setCurrentIndex(n.tab);
      SelectRow(w.get(), n, 1);
      QTreeView* v = View(w.get(), n);
      const QPoint at = v->visualRect(v->model()->index(1, 1)).center();
      emit v->customContextMenuRequested(at);
      QMenu* m = Find<QMenu>(w.get(), n.menu);
      QVERIFY(QTest::qWaitForWindowExposed(m));
      // The window manager frames the window some time after it is shown, and "-" appears
      // at the next timer step.
      QTRY_VERIFY_WITH_TIMEOUT(w->windowHandle()->frameGeometry() != w->geometry(), 5000);
      QTest::qWait(1500);
      // The window with the menu over it, as one picture of the screen around both.
      QScreen* screen = w->screen();
      const QRect area = w->windowHandle()->frameGeometry().united(m->geometry());
      const QImage picture =
          screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
      QVERIFY(vx::client::test::ColourCount(picture) > 8);
      QVERIFY(picture.save(vx::client::test::ScreenshotDir() +
                           QStringLiteral("/menu-%1-%2.png").arg(n.menu, look)));
      m->close();
    }
    ApplyStyle(*qApp, QString::fromLatin1(kSystemStyle));
  }
};

QTEST_MAIN(ListEditingTest)
#include "listediting_test.moc"
