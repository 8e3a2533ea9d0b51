// The event editor with every window it opens, from the events tab to the events file: what
// an administrator builds there is what the service reads, and a cancelled editor leaves the
// file as it was, whatever the inner windows did.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTreeView>
#include <QtTest>

#include "client/catalogue/sensoren.h"
#include "client/common/ansi.h"
#include "client/eventeditor/eventform.h"
#include "client/mailtexts/mailtextform.h"
#include "client/mailtexts/mailzielform.h"
#include "client/sensordialog/sensorform.h"
#include "client/sensordialog/sensortypeform.h"
#include "client/ui/messages.h"
#include "mainwindow_env.h"
#include "modal.h"
#include "platform/clock.h"
#include "shared/events.h"

using namespace vx::client;
using vx::client::test::Control;
using vx::client::test::Find;
using vx::client::test::MainWindowEnv;
using vx::client::test::WhenModal;

namespace {

// Clicks the push button named by its object name inside d; every dialog step below reaches its
// buttons through this helper.
void Click(QWidget& d, const char* button) {
  Control<QPushButton>(d, button)->click();
}

// The type picker row that shows `name`.
void PickType(SensorTypeForm& t, const QString& name) {
  auto* list = Control<QListWidget>(t, "ListBox1");
  const auto rows = list->findItems(name, Qt::MatchExactly);
  // Exactly one row must carry the name. QCOMPARE returns from this helper on a mismatch, so the
  // pick button is then not pressed.
  QCOMPARE(rows.size(), 1);
  list->setCurrentItem(rows.first());
  Click(t, "Button1");
}

// Converts to the single-byte text form that the event fields hold, so default texts fetched as
// QString compare with what the file gives back.
std::string Cp(const QString& text) {
  return ToAnsi(text);
}

}  // namespace

class EventEditingTest : public QObject {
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

  // "+" → name, times, active, recipients, a command sensor with a mask, inversion, check time
  // and own texts → "Events Übernehmen" → the service's reader gets exactly that event.
  void newCommandEventReachesTheService() {
    MainWindowEnv env;
    vx::TClientKonfig k;
    // Two servers give the target combo an entry beyond the first, so entry 2 ("Extern") must come
    // back as server number "1".
    k.MailServer = {{"Intern", "mail.x.test", "", "", "SMTP", "vx@x.test"},
                    {"Extern", "smtp.x.test", "", "", "SMTPSSL", ""}};
    // Written before the window opens, so the window starts with these servers.
    QVERIFY(vx::ClientWriteKonfig(env.Base(), vx::KonfigBereich::kAlles, k));
    auto w = env.Open();
    // Index 2 is the events tab, from which Panel35 opens the editor below.
    Find<QTabWidget>(w.get(), "PageControl1")->setCurrentIndex(2);

    // The steps for each window are registered before the click that opens it. This holds for the
    // editor and for every inner window set up here.
    WhenModal<EventForm>([](EventForm& d) {
      auto* name = Control<QLineEdit>(d, "Edit27");
      name->setFocus();  // the placeholder "Name" goes
      QTest::keyClicks(name, QStringLiteral("Router Keller"));
      Control<QComboBox>(d, "ComboBox1")->setCurrentText(QStringLiteral("10 Minuten"));
      Control<QComboBox>(d, "ComboBox2")->setCurrentText(QStringLiteral("1 Stunde"));
      Control<QCheckBox>(d, "CheckBox1")->setChecked(true);

      WhenModal<MailZielForm>([](MailZielForm& m) {
        // Combo index 2 is stored as server number "1", and index 0 gives "-1" in the cancel test,
        // so the number is the index minus one.
        Control<QComboBox>(m, "ComboBox1")->setCurrentIndex(2);  // "Extern"
        Control<QPlainTextEdit>(m, "Memo1")->setPlainText(QStringLiteral("a@x.test\n\nb@x.test"));
        Click(m, "Button1");
      });
      Click(d, "Button19");

      WhenModal<SensorForm>([](SensorForm& s) {
        WhenModal<SensorTypeForm>(
            [](SensorTypeForm& t) { PickType(t, QStringLiteral("CMD Prüfung")); });
        Click(s, "Button19");
        Control<QLineEdit>(s, "EditParam1")->setText(QStringLiteral("ping -c 1 127.0.0.1"));
        Control<QLineEdit>(s, "EditParam2")->setText(QStringLiteral("*1 received*"));
        Control<QCheckBox>(s, "CheckBox1")->setChecked(true);
        Control<QCheckBox>(s, "CheckBox2")->setChecked(true);
        Control<QTimeEdit>(s, "DateTimePicker1")->setTime(QTime(6, 30, 0));
        WhenModal<MailTextForm>([](MailTextForm& m) {
          Control<QLineEdit>(m, "Edit1")->setText(QStringLiteral("Ausfall %SENSORNAME%"));
          Control<QPlainTextEdit>(m, "Memo1")
              ->setPlainText(QStringLiteral("Zeile eins\nZeile \"zwei\" mit ä"));
          Click(m, "Button2");
        });
        Click(s, "Button3");
        Click(s, "Button2");
      });
      // Button18 opens the sensor window prepared above; Button10 then accepts the event into the
      // in-memory list, not yet into the file.
      Click(d, "Button18");
      Click(d, "Button10");
    });
    // Panel35 opens the editor for a new event. The click returns only after the modal steps above
    // have run.
    Find<QPushButton>(w.get(), "Panel35")->click();
    QCOMPARE(env.ctx.konfig.Events.size(), size_t{1});
    // Only this button writes Events.cfg, so the file is read after it.
    Find<QPushButton>(w.get(), "ButtonEventsUebernehmen")->click();

    vx::TServiceEventListe read;
    // Reads the events back with the service's reader from the environment's path.
    vx::LoadEvents(env.Path(QStringLiteral("Events.cfg")).toStdString(), read, vx::DefaultClock());
    QCOMPARE(read.size(), size_t{1});
    const TMailTexte standard = GetSensorTexte(QStringLiteral("CheckCommand"));
    vx::TEvent expected;
    expected.Name = "Router Keller";
    expected.aktiv = true;
    // 10 Minuten is 10 × 60000 ms = 600000; 1 Stunde below is 3600000.
    expected.Ausfallzeit = 600000;
    expected.Wiederholungszeit = 3600000;
    expected.Mail_Server_Num = "1";
    expected.EMail_Send_An = "a@x.test;b@x.test;";
    expected.Befehl = "CheckCommand";
    expected.Param1 = "ping -c 1 127.0.0.1";
    expected.Param2 = "*1 received*";
    expected.invertEvent_1 = true;
    expected.Pruefzeit = "06:30:00";
    expected.FehlerText_Kurz = "Ausfall %SENSORNAME%";
    expected.FehlerText_Lang = "Zeile eins;Zeile \"zwei\" mit \xE4;";
    // Untouched bodies come back with the line break after their last line as ";".
    expected.WiederGutText_Kurz = Cp(standard.WiederGutText_Kurz);
    expected.WiederGutText_Lang = Cp(standard.WiederGutText_Lang) + ";";
    expected.WiederholungText_Kurz = Cp(standard.WiederholungText_Kurz);
    expected.WiederholungText_Lang = Cp(standard.WiederholungText_Lang) + ";";
    const vx::TEvent& got = *read[0];
    // Single fields are compared first so that a failure names the field and its values; the
    // whole-event == then covers the rest.
    QCOMPARE(got.Name, expected.Name);
    QCOMPARE(got.EMail_Send_An, expected.EMail_Send_An);
    QCOMPARE(got.Pruefzeit, expected.Pruefzeit);
    QCOMPARE(got.FehlerText_Lang, expected.FehlerText_Lang);
    QVERIFY(got == expected);
    // The in-memory event must equal what the file gave, so list and file agree.
    QVERIFY(env.ctx.konfig.Events[0] == expected);
  }

  // Every inner window accepted, the editor cancelled: saving writes the same bytes.
  void cancelAfterInnerWindowsKeepsTheFile() {
    MainWindowEnv env;
    vx::TClientKonfig k;
    // One server only; the stored events point at it with number "0".
    k.MailServer = {{"Intern", "mail.x.test", "", "", "SMTP", "vx@x.test"}};
    vx::TEvent e;
    e.Name = "Platte";
    e.aktiv = true;
    e.Befehl = "CheckDriveSpace";
    e.Param1 = "D:\\";
    e.Param2 = "2048";
    e.Mail_Server_Num = "0";
    e.EMail_Send_An = "a@x.test;";
    // Fills the event's texts with the CheckDriveSpace defaults so the file holds complete events.
    GetStandardTexte(QStringLiteral("CheckDriveSpace"), e);
    // Two copies, the second renamed, so the list shows two rows.
    k.Events = {e, e};
    k.Events[1].Name = "Zweite";
    QVERIFY(vx::ClientWriteKonfig(env.Base(), vx::KonfigBereich::kAlles, k));
    // The writer's bytes, compared with the bytes written after the cancelled edit.
    const QByteArray before = env.ReadFile(QStringLiteral("Events.cfg"));
    auto w = env.Open();
    auto* pages = Find<QTabWidget>(w.get(), "PageControl1");
    pages->setCurrentIndex(2);

    // Every inner window is accepted with changed values. Only the editor's final Button1 cancels,
    // and that must discard all of them.
    WhenModal<EventForm>([](EventForm& d) {
      WhenModal<SensorForm>([](SensorForm& s) {
        WhenModal<SensorTypeForm>([](SensorTypeForm& t) { PickType(t, QStringLiteral("Ping")); });
        Click(s, "Button19");
        Control<QLineEdit>(s, "EditParam1")->setText(QStringLiteral("router"));
        WhenModal<MailTextForm>([](MailTextForm& m) {
          Control<QLineEdit>(m, "Edit1")->setText(QStringLiteral("anders"));
          Click(m, "Button2");
        });
        Click(s, "Button3");
        Click(s, "Button2");
      });
      Click(d, "Button18");
      WhenModal<MailZielForm>([](MailZielForm& m) {
        // Index 0 sets the target to "-1", checked on the working copy below.
        Control<QComboBox>(m, "ComboBox1")->setCurrentIndex(0);
        Click(m, "Button1");
      });
      Click(d, "Button19");
      Control<QLineEdit>(d, "Edit27")->setText(QStringLiteral("umbenannt"));
      // Button1 cancels the editor after the rename.
      Click(d, "Button1");
    });
    auto* view = Find<QTreeView>(w.get(), "ListView3");
    // Centre of the first row's cell in column 2. The click selects that row, and the double click
    // opens the editor for it.
    const QPoint row = view->visualRect(view->model()->index(0, 2)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, row);
    // All registered steps must have run before the working copy is inspected.
    QVERIFY(vx::client::test::Watch().all_ran);
    // The editor really went through the inner windows: the working copy holds their result.
    QCOMPARE(env.ctx.arbeits_event.Befehl, std::string("CheckPing"));
    QCOMPARE(env.ctx.mail_ziel.server_num, QStringLiteral("-1"));

    Find<QPushButton>(w.get(), "ButtonEventsUebernehmen")->click();
    // Saving after the cancel writes the events file byte for byte as before.
    QCOMPARE(env.ReadFile(QStringLiteral("Events.cfg")), before);
  }
};

QTEST_MAIN(EventEditingTest)
#include "eventediting_test.moc"
