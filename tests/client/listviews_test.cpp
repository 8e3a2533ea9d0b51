// The three list views of the main window: columns, rows, "Nr." under the search filter,
// the search box's placeholder, and the "-" button that follows the selection.
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <QtTest>

#include "client/eventeditor/eventform.h"
#include "client/ui/messages.h"
#include "mainwindow_env.h"
#include "modal.h"

using namespace vx::client;
using vx::client::test::Find;
using vx::client::test::MainWindowEnv;

namespace {

QStringList Row(QTreeView* view, int row) {
  QStringList cells;
  for (int c = 0; c < view->model()->columnCount(); ++c) {
    cells << view->model()->index(row, c).data().toString();
  }
  return cells;
}

QStringList Header(QTreeView* view) {
  QStringList titles;
  for (int c = 0; c < view->model()->columnCount(); ++c) {
    titles << view->model()->headerData(c, Qt::Horizontal).toString();
  }
  return titles;
}

vx::TEvent Event(const char* name, const char* befehl, bool aktiv, int ausfall) {
  vx::TEvent e;
  e.Name = name;
  e.Befehl = befehl;
  e.aktiv = aktiv;
  e.Ausfallzeit = ausfall;
  e.Param1 = "ziel";
  return e;
}

}  // namespace

class ListViewsTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { Messages::BeginScript(); }
  void cleanup() { Messages::EndScript(); }

  // The lists come from the files when the window is created.
  void rowsFromTheFiles() {
    MainWindowEnv env;
    vx::TClientKonfig k;
    k.MailServer = {{"Intern", "mail.site.test:25", "alarm", "geheim", "SMTP", "von@site.test"},
                    {"Extern", "smtp.example:465", "", "", "SMTPSSL", ""}};
    k.Events = {Event("Router", "CheckPing", true, 300000),
                Event("Platte", "CheckDriveSpace", false, 450000)};
    k.Benutzer = {{"X", "admin", "pw", "Adminuser", ";pultaris;;webserver;"},
                  {"", "gast", "pw", "Gast \xFC", ";webserver;"}};
    QVERIFY(vx::ClientWriteKonfig(env.Base(), vx::KonfigBereich::kAlles, k));
    auto w = env.Open();

    auto* mail = Find<QTreeView>(w.get(), "ListView1");
    QCOMPARE(Header(mail), QStringList({"Name", "Host", "User", "Protokoll", "MailVon"}));
    QCOMPARE(mail->columnWidth(0), 120);
    QCOMPARE(mail->columnWidth(2), 150);
    QCOMPARE(mail->model()->rowCount(), 2);
    QCOMPARE(Row(mail, 0),
             QStringList({"Intern", "mail.site.test:25", "alarm", "SMTP", "von@site.test"}));
    QCOMPARE(Row(mail, 1), QStringList({"Extern", "smtp.example:465", "", "SMTPSSL", ""}));
    QCOMPARE(mail->selectionModel()->selectedRows().value(0).row(), 0);

    auto* events = Find<QTreeView>(w.get(), "ListView3");
    QCOMPARE(Header(events), QStringList({"Nr.", "aktiv", "Name", "Ausfallzeit", "Sensor"}));
    QCOMPARE(events->columnWidth(0), 28);
    QCOMPARE(events->columnWidth(4), 280);
    QCOMPARE(Row(events, 0), QStringList({"1", "X", "Router", "5 Minuten", "CheckPing(ziel,,,)"}));
    // Seven and a half minutes lies between two entries: the lower one is shown.
    QCOMPARE(Row(events, 1),
             QStringList({"2", " ", "Platte", "5 Minuten", "CheckDriveSpace(ziel,,,)"}));
    QVERIFY(!events->selectionModel()->hasSelection());

    auto* users = Find<QTreeView>(w.get(), "ListView2");
    QCOMPARE(Header(users), QStringList({"Bezeichnung", "User", "aktiv"}));
    QCOMPARE(Row(users, 0), QStringList({"Adminuser", "admin", "X"}));
    QCOMPARE(Row(users, 1), QStringList({QStringLiteral("Gast ü"), "gast", ""}));
    QCOMPARE(users->selectionModel()->selectedRows().value(0).row(), 0);
  }

  void searchFilterKeepsNumbers() {
    MainWindowEnv env;
    auto w = env.Open();
    env.ctx.konfig.Events = {Event("Router", "CheckPing", false, 60000),
                             Event("Platte", "CheckDriveSpace", false, 60000),
                             Event("Switch", "CheckPing", true, 60000)};
    env.ctx.konfig.Events[1].invertEvent_1 = true;
    w->RefreshAnzeige(Anzeige::kEvents);
    auto* events = Find<QTreeView>(w.get(), "ListView3");
    auto* search = Find<QLineEdit>(w.get(), "Edit2");
    QCOMPARE(search->text(), QStringLiteral("Suchen"));
    QVERIFY(search->font().italic());
    QCOMPARE(events->model()->rowCount(), 3);

    // Entering the box empties it and sets upright type.
    search->setFocus();
    QTRY_VERIFY(search->hasFocus());
    QCOMPARE(search->text(), QString());
    QVERIFY(!search->font().italic());

    auto numbers = [&] {
      QStringList n;
      for (int r = 0; r < events->model()->rowCount(); ++r) n << Row(events, r)[0];
      return n;
    };
    QTest::keyClicks(search, QStringLiteral("ping"));
    QCOMPARE(numbers(), QStringList({"1", "3"}));
    // "true" matches the active flag and the inversion flag.
    search->setText(QStringLiteral("TRUE"));
    QCOMPARE(numbers(), QStringList({"2", "3"}));
    search->setText(QStringLiteral("Suchen"));
    QCOMPARE(numbers(), QStringList({"1", "2", "3"}));
    search->setText(QStringLiteral("nichts davon"));
    QCOMPARE(numbers(), QStringList());

    // The selected event is found through "Nr.", not through the row.
    search->setText(QStringLiteral("checkping"));
    QCOMPARE(w->SelectedEventIndex(), -1);
    events->setCurrentIndex(events->model()->index(1, 0));
    QCOMPARE(w->SelectedEventIndex(), 2);
  }

  // The "-" buttons show only while their list has a selected row; the tab change runs the
  // same step as the timer.
  void minusFollowsSelection() {
    MainWindowEnv env;
    auto w = env.Open();
    env.ctx.konfig.Events = {Event("Router", "CheckPing", true, 60000)};
    env.ctx.konfig.MailServer = {{"Intern", "mail.site.test", "", "", "SMTP", ""}};
    w->RefreshAnzeige(Anzeige::kEvents);
    auto* pages = Find<QTabWidget>(w.get(), "PageControl1");
    auto* events = Find<QTreeView>(w.get(), "ListView3");
    auto* minus_events = Find<QPushButton>(w.get(), "Panel36");
    auto* minus_mail = Find<QPushButton>(w.get(), "Panel34");

    pages->setCurrentIndex(2);
    QVERIFY(!minus_events->isVisible());
    // Tab goes from the list to the search box under it, then to the buttons.
    QCOMPARE(vx::client::test::TabChain(events, 4),
             QStringList({"Edit2", "Panel35", "ButtonEventsNeu", "ButtonEventsUebernehmen"}));
    const QRect first = events->visualRect(events->model()->index(0, 2));
    QTest::mouseClick(events->viewport(), Qt::LeftButton, {}, first.center());
    QCOMPARE(w->SelectedEventIndex(), 0);
    QTRY_VERIFY(minus_events->isVisible());

    // Opening the mail-server tab refreshes it, which selects its first row.
    pages->setCurrentIndex(1);
    QVERIFY(minus_mail->isVisible());
    env.ctx.konfig.MailServer.clear();
    w->RefreshAnzeige(Anzeige::kMailServer);
    QTRY_VERIFY_WITH_TIMEOUT(!minus_mail->isVisible(), 3000);
  }

  // A double click edits the event the row shows, also while the search hides others; "+"
  // opens the editor for a new one. The view shows what the editor stored.
  void plusAndDoubleClickOpenTheEditor() {
    using vx::client::test::Control;
    using vx::client::test::WhenModal;
    MainWindowEnv env;
    auto w = env.Open();
    env.ctx.konfig.Events = {Event("Router", "CheckPing", true, 60000),
                             Event("Platte", "CheckDriveSpace", false, 60000)};
    w->RefreshAnzeige(Anzeige::kEvents);
    Find<QTabWidget>(w.get(), "PageControl1")->setCurrentIndex(2);
    auto* events = Find<QTreeView>(w.get(), "ListView3");
    Find<QLineEdit>(w.get(), "Edit2")->setText(QStringLiteral("drive"));
    QCOMPARE(events->model()->rowCount(), 1);

    QString opened_on;
    WhenModal<EventForm>([&](EventForm& d) {
      auto* name = Control<QLineEdit>(d, "Edit27");
      opened_on = name->text();
      name->setText(QStringLiteral("Platte C"));
      Control<QPushButton>(d, "Button10")->click();
    });
    const QPoint row = events->visualRect(events->model()->index(0, 2)).center();
    QTest::mouseClick(events->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(events->viewport(), Qt::LeftButton, {}, row);
    QCOMPARE(opened_on, QStringLiteral("Platte"));
    QCOMPARE(env.ctx.konfig.Events[1].Name, std::string("Platte C"));
    QCOMPARE(Row(events, 0)[2], QStringLiteral("Platte C"));

    QString caption;
    WhenModal<EventForm>([&](EventForm& d) {
      caption = Control<QPushButton>(d, "Button10")->text();
      Control<QPushButton>(d, "Button1")->click();
    });
    Find<QPushButton>(w.get(), "Panel35")->click();
    QCOMPARE(caption, QStringLiteral("Hinzufügen"));
    QCOMPARE(env.ctx.konfig.Events.size(), size_t{2});
    QVERIFY(vx::client::test::Watch().all_ran);
  }
};

QTEST_MAIN(ListViewsTest)
#include "listviews_test.moc"
