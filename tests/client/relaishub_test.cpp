// The port configuration dialog (TForm23) and the board view (TForm24) against a real
// relaishub-sim process whose state file the test rewrites: the information request, "Wert
// zeigen", accept and cancel, the failures, and a board view that follows the board, survives
// the relay service going away and stays usable while the service is slow or silent.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>
#include <memory>
#include <string>

#include "client/context/context.h"
#include "client/relaishub/boardform.h"
#include "client/relaishub/relaishub.h"
#include "client/relaishub/relaisport.h"
#include "client/relaishub/relaisportform.h"
#include "client/styles/styles.h"
#include "client/ui/messages.h"
#include "client/ui/windowset.h"
#include "mainwindow_env.h"
#include "modal.h"
#include "screenshot.h"
#include "support/relaishub_sim.h"

using namespace vx::client;
using namespace Qt::StringLiterals;
using vx::client::test::Control;
using vx::client::test::WhenModal;

namespace {

// Boards 0 and 1 connected; board 1 with a value on every port kind.
constexpr const char* kBoards =
    "VM110.0.connected=1\n"
    "VM110.1.connected=1\n"
    "VM110.1.D=5\n"
    "VM110.1.A1=120\n"
    "VM110.1.A2=37\n"
    "VM110.1.C1=9\n"
    "VM110.1.C2=250\n"
    "VM110.1.DO=129\n"
    "VM110.1.A1O=17\n"
    "VM110.1.A2O=255\n";

// The client's password; its non-ASCII letter puts the text encoding on the way to the service
// under test.
const QString kKennwort = u"gehäim"_s;
// The simulator's password as bytes; the tests expect it to accept kKennwort sent by the client,
// so the two must name the same password.
constexpr const char* kKennwortUtf8 = "geh\xC3\xA4im";

QString HostText(const vx::test::RelaisHubSim& sim) {
  return u"127.0.0.1:"_s + QString::number(sim.port());
}

QString LastShown() {
  // QStringList::value gives an empty string for index -1, so with nothing shown this returns ""
  // instead of failing.
  return Messages::Shown().value(Messages::Shown().size() - 1);
}

// Everything a request disables is enabled again afterwards.
void CheckUsable(QWidget& f) {
  // Each control is looked up by name; Control ends the run if one is missing.
  for (const char* name :
       {"ComboBox1", "ComboBox2", "ComboBox3", "ComboBox4", "Button1", "Button2", "Button3",
        "Button4", "Button5", "Label4", "Label5", "Label6", "Label7", "Label8"}) {
    QVERIFY2(Control<QWidget>(f, name)->isEnabled(), name);
  }
}

QString Info(QWidget& f) {
  // The text the dialog shows from the service's information answer, or "Keine Verbindung!".
  return Control<QPlainTextEdit>(f, "Memo1")->toPlainText();
}

void Pick(QWidget& f, const char* list, int index) {
  // Selects by position, so the order of a list decides what an index means, e.g. index 4 of
  // ComboBox2 is port D3.
  Control<QComboBox>(f, list)->setCurrentIndex(index);
}

}  // namespace

class RelaisHubTest : public QObject {
  Q_OBJECT
 private:
  // A fresh context for each test, made in init and dropped in cleanup; boardStaysUsable also
  // replaces it midway.
  std::unique_ptr<ClientContext> ctx_;

  // The information text of the simulator with `count` boards, the date of today.
  static void CheckInformation(const QString& info, int count) {
    // The simulator's name and version, then "Serverzeit : " with date, time and a trailing space,
    // then the board count; capture 1 is the date, capture 2 the count.
    const QRegularExpression form(
        u"^relaishub-sim 1\\.0\nServerzeit : (\\d\\d\\.\\d\\d\\.\\d{4}) \\d\\d:\\d\\d:\\d\\d "
        u"\nAnzahl Geräte : (\\d+)$"_s);
    const QRegularExpressionMatch m = form.match(info);
    QVERIFY2(m.hasMatch(), qPrintable(info));
    QCOMPARE(m.captured(1), QDate::currentDate().toString(u"dd.MM.yyyy"_s));
    QCOMPARE(m.captured(2).toInt(), count);
  }

  // The board view's value fields and lamps.
  static QLineEdit* Feld(QWidget& w, const QString& name) {
    // Object names are ASCII, and toLatin1 gives the char pointer Control takes.
    return Control<QLineEdit>(w, name.toLatin1().constData());
  }
  static bool An(QWidget& w, const QString& name) {
    // Lamps report their state through the dynamic property "an".
    return Control<QWidget>(w, name.toLatin1().constData())->property("an").toBool();
  }
  static QString Status(QWidget& w) { return Control<QLabel>(w, "Label2")->text(); }
  // Label3 shows the poll count as text; toInt gives 0 for an empty label.
  static int Polls(QWidget& w) { return Control<QLabel>(w, "Label3")->text().toInt(); }
  // Checks ten of the value fields; the view is expected to show or hide them together, so a mix
  // warns and counts as hidden.
  static bool FelderSichtbar(QWidget& w) {
    int sichtbar = 0;
    for (const QString& name : {u"AnalogEin1"_s, u"AnalogEin2"_s, u"Counter1"_s, u"Counter2"_s,
                                u"AnalogAus1"_s, u"AnalogAus2"_s, u"DigitalEin1"_s,
                                u"DigitalEin5"_s, u"DigitalAus1"_s, u"DigitalAus8"_s}) {
      sichtbar += Feld(w, name)->isVisible() ? 1 : 0;
    }
    if (sichtbar != 0 && sichtbar != 10) qWarning("only some fields visible");
    return sichtbar == 10;
  }

 private slots:
  void init() {
    // Watch() is one static for the whole process, so it is reset per test; otherwise one missed
    // step would fail every later cleanup.
    vx::client::test::Watch().all_ran = true;
    ctx_ = std::make_unique<ClientContext>();
    // Every message and question of the dialogs is recorded rather than shown, and LastShown reads
    // that record.
    Messages::BeginScript();
  }

  void cleanup() {
    Messages::EndScript();
    // If this fails, cleanup returns before the reset below, but init's make_unique replaces the
    // context anyway.
    QVERIFY2(vx::client::test::Watch().all_ran, "a dialog step missed its window or left it open");
    ctx_.reset();
  }

  // Opening with a condition asks the service at once; accepting unchanged gives the same
  // texts; an emptied password leaves host and port alone; every change rebuilds the
  // hidden text.
  void openAskAccept() {
    // Runs the simulator as its own process with this password and the boards of kBoards.
    vx::test::RelaisHubSim sim(kKennwortUtf8, kBoards);
    QVERIFY(sim.ok());
    // RemoteText packs host and password into one string; RemoteAus unpacks it for the checks
    // below.
    QString remote = RemoteText(HostText(sim), kKennwort);
    // Board VM110.2, port C1, operator ">>" and value 10; ComboBox3 shows the operator as ">".
    QString port_text = u"VM110.2.C1>>10"_s;
    // Queued before EditRelaisPort, which blocks in the dialog's modal loop until the step closes
    // it.
    WhenModal<RelaisPortForm>([&](RelaisPortForm& f) {
      QCOMPARE(f.windowTitle(), u"RelaisHub Portkonfiguration"_s);
      // Two boards, since kBoards connects boards 0 and 1.
      CheckInformation(Info(f), 2);
      QCOMPARE(Control<QLineEdit>(f, "Edit1")->text(), HostText(sim));
      QCOMPARE(Control<QLineEdit>(f, "Edit2")->text(), kKennwort);
      QCOMPARE(Control<QLineEdit>(f, "Edit2")->echoMode(), QLineEdit::Password);
      // The board from port_text is preselected, even though kBoards never connects it.
      QCOMPARE(Control<QComboBox>(f, "ComboBox1")->currentText(), u"VM110.2 (SK5=1 SK6=0)"_s);
      QCOMPARE(Control<QComboBox>(f, "ComboBox2")->currentText(), u"C1 (Counter D1)"_s);
      QCOMPARE(Control<QComboBox>(f, "ComboBox3")->currentText(), u">"_s);
      QCOMPARE(Control<QComboBox>(f, "ComboBox4")->currentText(), u"10"_s);
      // The composed condition lives in the hidden Edit3, which the later steps read.
      QVERIFY(Control<QLineEdit>(f, "Edit3")->isHidden());
      QVERIFY(Control<QLabel>(f, "Label8")->text().startsWith(u"Hinweis: Bei Auswahl"_s));
      CheckUsable(f);
      Control<QPushButton>(f, "Button1")->click();
    });
    // True on accept, with both texts written back.
    QVERIFY(EditRelaisPort(*ctx_, remote, port_text));
    // No message at all, since the service accepted the password.
    QCOMPARE(Messages::Shown(), QStringList());
    QCOMPARE(port_text, u"VM110.2.C1>>10"_s);
    QCOMPARE(RemoteAus(remote).host_text, HostText(sim));
    QCOMPARE(RemoteAus(remote).kennwort, kKennwort);

    WhenModal<RelaisPortForm>([&](RelaisPortForm& f) {
      // With the password emptied, remote comes back as the host text alone, as the check after
      // the dialog shows.
      Control<QLineEdit>(f, "Edit2")->clear();
      Pick(f, "ComboBox2", 4);
      QCOMPARE(Control<QLineEdit>(f, "Edit3")->text(), u"VM110.2.D3>>10"_s);
      Pick(f, "ComboBox1", 1);
      Pick(f, "ComboBox3", 1);
      // Index 255 yields value 255, and index 1 yields 1 in keysAndLabels, so the value list runs
      // 0 to 255 in order.
      Pick(f, "ComboBox4", 255);
      // Index 1 of ComboBox1 is VM110.1 and index 1 of ComboBox3 is "<>".
      QCOMPARE(Control<QLineEdit>(f, "Edit3")->text(), u"VM110.1.D3<>255"_s);
      Control<QPushButton>(f, "Button1")->click();
    });
    QVERIFY(EditRelaisPort(*ctx_, remote, port_text));
    QCOMPARE(remote, HostText(sim));
    QCOMPARE(port_text, u"VM110.1.D3<>255"_s);

    // Without a password the service refuses; the lists are read all the same.
    port_text = u"VM110.7.X9??zz"_s;
    WhenModal<RelaisPortForm>([&](RelaisPortForm& f) {
      QCOMPARE(Control<QComboBox>(f, "ComboBox1")->currentIndex(), 0);
      QCOMPARE(Control<QComboBox>(f, "ComboBox2")->currentText(), u"D1 (Digital 1)"_s);
      QCOMPARE(Control<QComboBox>(f, "ComboBox3")->currentText(), u"="_s);
      QCOMPARE(Control<QComboBox>(f, "ComboBox4")->currentText(), u"0 (AUS)"_s);
      QCOMPARE(Info(f), u"Keine Verbindung!"_s);
      Control<QPushButton>(f, "Button1")->click();
    });
    QVERIFY(EditRelaisPort(*ctx_, remote, port_text));
    // Accepting composes the fallbacks as board, port, operator and value.
    QCOMPARE(port_text, u"VM110.0.D1==0"_s);
    // The refusal at opening is the only message.
    QCOMPARE(Messages::Shown(), QStringList({u"Fehler \"Falsches Kennwort\""_s}));

    // Cancelled: both texts stay, whatever was changed.
    const QString before_remote = remote;
    WhenModal<RelaisPortForm>([&](RelaisPortForm& f) {
      Control<QLineEdit>(f, "Edit1")->setText(u"anders"_s);
      Pick(f, "ComboBox2", 0);
      // Escape rejects the dialog, so EditRelaisPort returns false and writes nothing back.
      QTest::keyClick(&f, Qt::Key_Escape);
    });
    QVERIFY(!EditRelaisPort(*ctx_, remote, port_text));
    QCOMPARE(remote, before_remote);
    QCOMPARE(port_text, u"VM110.0.D1==0"_s);
  }

  // Labels announce their fields, Tab runs in visual order, F1 asks for help, Enter accepts.
  void keysAndLabels() {
    int helped = 0;
    // Counts F1 presses through the context's help hook.
    ctx_->show_help = [&helped] { ++helped; };
    // With an empty port_text nothing is asked at opening, so this unreachable host causes no
    // message.
    QString remote = u"relais.invalid"_s;
    QString port_text;
    QStringList chain;
    QStringList buddies;
    WhenModal<RelaisPortForm>([&](RelaisPortForm& f) {
      // Label1 to Label7 must each name the control they announce as buddy, in the order checked
      // after the dialog.
      for (int i = 1; i <= 7; ++i) {
        QLabel* label = Control<QLabel>(f, u"Label%1"_s.arg(i).toLatin1().constData());
        buddies << (label->buddy() ? label->buddy()->objectName() : QString());
      }
      // Follows Tab for 12 steps from Edit1; the expected list ends at Edit1 again, closing a
      // cycle of twelve controls.
      chain = vx::client::test::TabChain(Control<QLineEdit>(f, "Edit1"), 12);
      // F1 on a combo box must reach the help hook exactly once.
      QTest::keyClick(Control<QComboBox>(f, "ComboBox2"), Qt::Key_F1);
      Pick(f, "ComboBox4", 1);
      // Return in a line edit accepts the dialog.
      QTest::keyClick(Control<QLineEdit>(f, "Edit2"), Qt::Key_Return);
    });
    QVERIFY(EditRelaisPort(*ctx_, remote, port_text));
    QCOMPARE(buddies, QStringList({u"Edit1"_s, u"Edit2"_s, u"Memo1"_s, u"ComboBox1"_s,
                                   u"ComboBox2"_s, u"ComboBox3"_s, u"ComboBox4"_s}));
    QCOMPARE(chain, QStringList({u"Button4"_s, u"Edit2"_s, u"Memo1"_s, u"ComboBox1"_s, u"Button5"_s,
                                 u"ComboBox2"_s, u"Button3"_s, u"ComboBox3"_s, u"ComboBox4"_s,
                                 u"Button1"_s, u"Button2"_s, u"Edit1"_s}));
    QCOMPARE(helped, 1);
    // Index 1 of ComboBox4 is value 1; the other lists keep their first entries.
    QCOMPARE(port_text, u"VM110.0.D1==1"_s);
    QCOMPARE(remote, u"relais.invalid"_s);
    QCOMPARE(Messages::Shown(), QStringList());
  }

  // An empty condition asks nothing at opening; the image button asks, again and again.
  void emptyTextAsksOnRequest() {
    vx::test::RelaisHubSim sim(kKennwortUtf8, kBoards);
    QVERIFY(sim.ok());
    QString remote = RemoteText(HostText(sim), kKennwort);
    QString port_text;
    WhenModal<RelaisPortForm>([&](RelaisPortForm& f) {
      QCOMPARE(Info(f), QString());
      QCOMPARE(Control<QComboBox>(f, "ComboBox1")->currentIndex(), 0);
      QCOMPARE(Control<QComboBox>(f, "ComboBox2")->currentText(), u"D1 (Digital 1)"_s);
      // The image button: no text, an icon, and an accessible name instead.
      auto* knopf = Control<QPushButton>(f, "Button4");
      QVERIFY(knopf->text().isEmpty());
      QVERIFY(!knopf->icon().isNull());
      QVERIFY(!knopf->accessibleName().isEmpty());
      knopf->click();
      CheckInformation(Info(f), 2);
      // Rewriting the state file connects a third board, which the next request must report.
      sim.SetState(std::string(kBoards) + "VM110.3.connected=1\n");
      knopf->click();
      CheckInformation(Info(f), 3);
      CheckUsable(f);
      // Button2 cancels, so port_text stays empty.
      Control<QPushButton>(f, "Button2")->click();
    });
    QVERIFY(!EditRelaisPort(*ctx_, remote, port_text));
    QCOMPARE(Messages::Shown(), QStringList());
    QCOMPARE(port_text, QString());
  }

  // "Wert zeigen" shows the chosen port's value as the state file has it at that moment.
  void showValue() {
    vx::test::RelaisHubSim sim(kKennwortUtf8, kBoards);
    QVERIFY(sim.ok());
    QString remote = RemoteText(HostText(sim), kKennwort);
    QString port_text = u"VM110.1.D1==1"_s;
    struct Case {
      const char* state;  // appended to the boards
      int port;           // position in the port list
      const char* meldung;
    };
    // Each appended line overrides the one in kBoards: with D=3 the bit of value 4 is clear, so D3
    // shows "0", where D=5 would give "1"; a value that is no number shows as "-1".
    const Case cases[] = {
        {"VM110.1.D=4\n", 4, "1"},  // D3 of mask 4
        {"VM110.1.D=3\n", 4, "0"},
        {"VM110.1.D=3\n", 3, "1"},   // D2
        {"VM110.1.D=16\n", 6, "1"},  // D5
        {"VM110.1.A1=200\n", 0, "200"},
        {"VM110.1.A2=0\n", 1, "0"},
        {"VM110.1.C1=4711\n", 7, "4711"},
        {"VM110.1.C2=12\n", 8, "12"},
        {"VM110.1.A1=abc\n", 0, "-1"},
        {"VM110.1.connected=0\n", 2, "Fehler #2 \"Karte VM110.1 nicht verbunden\""},
    };
    WhenModal<RelaisPortForm>([&](RelaisPortForm& f) {
      for (const Case& c : cases) {
        sim.SetState(std::string(kBoards) + c.state);
        Pick(f, "ComboBox2", c.port);
        // Button3 shows the value as a message, which LastShown then holds.
        Control<QPushButton>(f, "Button3")->click();
        QCOMPARE(LastShown(), QString::fromUtf8(c.meldung));
        CheckUsable(f);
      }
      Control<QPushButton>(f, "Button2")->click();
    });
    QVERIFY(!EditRelaisPort(*ctx_, remote, port_text));
  }

  // Wrong password, service gone, service silent: the texts, a usable dialog, and texts that
  // only the user's choices change.
  void failures() {
    vx::test::RelaisHubSim sim(kKennwortUtf8, kBoards);
    QVERIFY(sim.ok());
    // A wrong password for the client, while the simulator keeps kKennwortUtf8.
    QString remote = RemoteText(HostText(sim), u"falsch"_s);
    QString port_text = u"VM110.1.A2<<7"_s;
    WhenModal<RelaisPortForm>([&](RelaisPortForm& f) {
      // Already at opening, since port_text is not empty, the dialog asks the service and reports
      // the refusal.
      QCOMPARE(Messages::Shown(), QStringList({u"Fehler \"Falsches Kennwort\""_s}));
      QCOMPARE(Info(f), u"Keine Verbindung!"_s);
      Control<QPushButton>(f, "Button3")->click();
      QCOMPARE(LastShown(), u"Fehler \"Falsches Kennwort\""_s);
      // Ends the simulator process, so the following requests fail at connecting.
      sim.Stop();
      Control<QPushButton>(f, "Button4")->click();
      // The bracketed part varies with the system error, so only start and end are checked.
      QVERIFY2(LastShown().startsWith(u"Fehler \"Fehler beim SendeConnect ["_s),
               qPrintable(LastShown()));
      QVERIFY(LastShown().endsWith(u"]\""_s));
      Control<QPushButton>(f, "Button3")->click();
      QVERIFY2(LastShown().startsWith(u"Fehler \"Fehler beim SendeConnect ["_s),
               qPrintable(LastShown()));
      QCOMPARE(Info(f), u"Keine Verbindung!"_s);
      CheckUsable(f);
      // Failed requests leave the condition as it was opened.
      QCOMPARE(Control<QLineEdit>(f, "Edit3")->text(), u"VM110.1.A2<<7"_s);
      Control<QPushButton>(f, "Button1")->click();
    });
    QVERIFY(EditRelaisPort(*ctx_, remote, port_text));
    QCOMPARE(port_text, u"VM110.1.A2<<7"_s);
    // Host and wrong password come back as given, since the user changed neither.
    QCOMPARE(RemoteAus(remote).host_text, HostText(sim));
    QCOMPARE(RemoteAus(remote).kennwort, u"falsch"_s);
    // The refusal at opening, Button3's refusal, and two connect failures.
    QCOMPARE(Messages::Shown().size(), 4);
  }

  // A service that takes the request and never answers costs the dialog its time limit once.
  void silentService() {
    // With --no-answer the simulator takes each request and never replies.
    vx::test::RelaisHubSim sim(kKennwortUtf8, kBoards, {"--no-answer"});
    QVERIFY(sim.ok());
    QString remote = RemoteText(HostText(sim), kKennwort);
    QString port_text;
    WhenModal<RelaisPortForm>([&](RelaisPortForm& f) {
      // The click returns only after the dialog's time limit, with a receiving error.
      Control<QPushButton>(f, "Button4")->click();
      QVERIFY2(LastShown().startsWith(u"Fehler \"Fehler beim Empfang der Daten ["_s),
               qPrintable(LastShown()));
      QCOMPARE(Info(f), u"Keine Verbindung!"_s);
      CheckUsable(f);
      Control<QPushButton>(f, "Button2")->click();
    });
    QVERIFY(!EditRelaisPort(*ctx_, remote, port_text));
    QCOMPARE(port_text, QString());
  }

  // "Status" opens the board view of the chosen board; without a host it does nothing.
  void statusOpensBoardView() {
    vx::test::RelaisHubSim sim(kKennwortUtf8, kBoards);
    QVERIFY(sim.ok());
    QString remote = RemoteText(HostText(sim), kKennwort);
    QString port_text;
    QString caption;
    QString status;
    WhenModal<RelaisPortForm>([&](RelaisPortForm& f) {
      Pick(f, "ComboBox1", 1);
      // The inner step is queued inside the outer one, before Button5 opens the board view on top
      // of the port dialog.
      WhenModal<BoardForm>([&](BoardForm& b) {
        // The view's first answer comes later; this waits for it up to 15 s.
        QTRY_COMPARE_WITH_TIMEOUT(Status(b), u"verbunden"_s, 15000);
        caption = b.windowTitle();
        status = Status(b);
        Control<QPushButton>(b, "Button1")->click();
      });
      Control<QPushButton>(f, "Button5")->click();
      // A host of spaces only counts as no host.
      Control<QLineEdit>(f, "Edit1")->setText(u"   "_s);
      Control<QPushButton>(f, "Button5")->click();  // nothing opens, nothing waits
      // The port dialog is still the top modal window, so no view opened.
      QCOMPARE(QApplication::activeModalWidget(), &f);
      Control<QPushButton>(f, "Button2")->click();
    });
    QVERIFY(!EditRelaisPort(*ctx_, remote, port_text));
    // The caption names the board and, in brackets, the host.
    QCOMPARE(caption, u"VM110.1 [%1]"_s.arg(HostText(sim)));
    QCOMPARE(status, u"verbunden"_s);
  }

  // The view shows the board as the state file has it, follows its changes, stops and
  // resumes with the check box.
  void boardFollowsState() {
    vx::test::RelaisHubSim sim(kKennwortUtf8, kBoards);
    QVERIFY(sim.ok());
    // ShowVM110Status opens the view modally, so the step is queued first.
    WhenModal<BoardForm>([&](BoardForm& w) {
      QTRY_COMPARE_WITH_TIMEOUT(Status(w), u"verbunden"_s, 15000);
      QVERIFY(Control<QCheckBox>(w, "CheckBox1")->isChecked());
      QCOMPARE(Control<QCheckBox>(w, "CheckBox1")->text(), u" automatisch aktualisieren"_s);
      QCOMPARE(Control<QPushButton>(w, "Button1")->text(), u"Schließen"_s);
      QVERIFY(FelderSichtbar(w));
      QVERIFY(An(w, u"Power"_s));
      QCOMPARE(Feld(w, u"AnalogEin1"_s)->text(), u"120"_s);
      QCOMPARE(Feld(w, u"AnalogEin2"_s)->text(), u"37"_s);
      QCOMPARE(Feld(w, u"Counter1"_s)->text(), u"9"_s);
      QCOMPARE(Feld(w, u"Counter2"_s)->text(), u"250"_s);
      QCOMPARE(Feld(w, u"AnalogAus1"_s)->text(), u"17"_s);
      QCOMPARE(Feld(w, u"AnalogAus2"_s)->text(), u"255"_s);
      // Mask 5 is 1 + 4: inputs 1 and 3 are lit.
      const bool ein[] = {true, false, true, false, false};  // mask 5
      for (int i = 0; i < 5; ++i) QCOMPARE(An(w, u"DigitalEin%1"_s.arg(i + 1)), ein[i]);
      for (int i = 0; i < 8; ++i) {  // mask 129: outputs 1 and 8
        QCOMPARE(An(w, u"DigitalAus%1"_s.arg(i + 1)), i == 0 || i == 7);
      }
      // A new state shows within a few polls.
      sim.SetState(
          "VM110.1.connected=1\nVM110.1.D=18\nVM110.1.A1=121\nVM110.1.A2=38\nVM110.1.C1=10\n"
          "VM110.1.C2=0\nVM110.1.DO=6\nVM110.1.A1O=x\nVM110.1.A2O=99\n");
      // Waits for one changed field; the checks after it expect the rest from the same poll.
      QTRY_COMPARE_WITH_TIMEOUT(Feld(w, u"AnalogEin1"_s)->text(), u"121"_s, 15000);
      QCOMPARE(Feld(w, u"AnalogEin2"_s)->text(), u"38"_s);
      QCOMPARE(Feld(w, u"Counter1"_s)->text(), u"10"_s);
      QCOMPARE(Feld(w, u"Counter2"_s)->text(), u"0"_s);
      // A1O=x is no number and shows as 0 here.
      QCOMPARE(Feld(w, u"AnalogAus1"_s)->text(), u"0"_s);
      QCOMPARE(Feld(w, u"AnalogAus2"_s)->text(), u"99"_s);
      // Mask 18 is 2 + 16: inputs 2 and 5 are lit.
      const bool ein2[] = {false, true, false, false, true};  // mask 18
      for (int i = 0; i < 5; ++i) QCOMPARE(An(w, u"DigitalEin%1"_s.arg(i + 1)), ein2[i]);
      for (int i = 0; i < 8; ++i) {  // mask 6: outputs 2 and 3
        QCOMPARE(An(w, u"DigitalAus%1"_s.arg(i + 1)), i == 1 || i == 2);
      }
      QVERIFY(Polls(w) >= 2);
      // Cleared, the box stops the polling once the running poll is in; ticked, it resumes.
      Control<QCheckBox>(w, "CheckBox1")->setChecked(false);
      // One second lets a running poll finish before the count is taken.
      QTest::qWait(1000);
      const int stand = Polls(w);
      QTest::qWait(1000);
      QCOMPARE(Polls(w), stand);
      Control<QCheckBox>(w, "CheckBox1")->setChecked(true);
      // More than one further poll, so polling has really resumed.
      QTRY_VERIFY_WITH_TIMEOUT(Polls(w) > stand + 1, 15000);
      Control<QPushButton>(w, "Button1")->click();
    });
    // Opens the view of board "1" and blocks until the step closes it.
    ShowVM110Status(*ctx_, HostText(sim), u"1"_s, kKennwort);
    // Reopened, the window starts counting anew.
    WhenModal<BoardForm>([&](BoardForm& w) {
      // At most one poll may be done by the time the step runs.
      QVERIFY(Polls(w) <= 1);
      QTRY_COMPARE_WITH_TIMEOUT(Status(w), u"verbunden"_s, 15000);
      Control<QPushButton>(w, "Button1")->click();
    });
    ShowVM110Status(*ctx_, HostText(sim), u"1"_s, kKennwort);
  }

  void boardWrongPassword() {
    vx::test::RelaisHubSim sim(kKennwortUtf8, kBoards);
    QVERIFY(sim.ok());
    WhenModal<BoardForm>([&](BoardForm& w) {
      // The service's refusal shows as status; the fields hide, while the Power lamp stays visible
      // and off.
      QTRY_COMPARE_WITH_TIMEOUT(Status(w), u"Falsches Kennwort"_s, 15000);
      QVERIFY(!FelderSichtbar(w));
      QVERIFY(!An(w, u"Power"_s));
      QVERIFY(Control<QWidget>(w, "Power")->isVisible());
      Control<QPushButton>(w, "Button1")->click();
    });
    ShowVM110Status(*ctx_, HostText(sim), u"1"_s, u"falsch"_s);
  }

  // The relay service stops and comes back while the view polls.
  void boardServiceGoesAndComes() {
    vx::test::RelaisHubSim sim(kKennwortUtf8, kBoards);
    QVERIFY(sim.ok());
    WhenModal<BoardForm>([&](BoardForm& w) {
      QTRY_COMPARE_WITH_TIMEOUT(Status(w), u"verbunden"_s, 15000);
      QVERIFY(FelderSichtbar(w));
      sim.Stop();
      QTRY_VERIFY_WITH_TIMEOUT(Status(w).startsWith(u"Fehler beim SendeConnect ["_s), 15000);
      QVERIFY(!FelderSichtbar(w));
      QVERIFY(!An(w, u"Power"_s));
      const int polls = Polls(w);
      // The view keeps polling while the service is gone.
      QTRY_VERIFY_WITH_TIMEOUT(Polls(w) > polls + 2, 15000);  // it keeps trying
      // The view still polls the host it was opened with, so reconnecting needs the simulator back
      // on that port.
      QVERIFY(sim.Start());
      QTRY_COMPARE_WITH_TIMEOUT(Status(w), u"verbunden"_s, 15000);
      QVERIFY(FelderSichtbar(w));
      QVERIFY(An(w, u"Power"_s));
      QCOMPARE(Feld(w, u"AnalogEin1"_s)->text(), u"120"_s);
      Control<QPushButton>(w, "Button1")->click();
    });
    ShowVM110Status(*ctx_, HostText(sim), u"1"_s, kKennwort);
  }

  // With a silent service the window is up, active and closable while its first poll still
  // waits; with a slow one the answer shows once it comes.
  void boardStaysUsable() {
    {
      vx::test::RelaisHubSim sim(kKennwortUtf8, kBoards, {"--no-answer"});
      QVERIFY(sim.ok());
      int polls = -1;
      QString status = u"?"_s;
      WhenModal<BoardForm>([&](BoardForm& w) {
        // 300 ms into a silent first poll the window is active and takes clicks, with no poll
        // counted and an empty status.
        QTest::qWait(300);
        polls = Polls(w);
        status = Status(w);
        Control<QCheckBox>(w, "CheckBox1")->click();
        QVERIFY(!Control<QCheckBox>(w, "CheckBox1")->isChecked());
        Control<QPushButton>(w, "Button1")->click();
      });
      ShowVM110Status(*ctx_, HostText(sim), u"1"_s, kKennwort);
      QCOMPARE(polls, 0);
      QCOMPARE(status, QString());
      ctx_.reset();  // waits for the poll still on its way
      // A new context for the second half of the test.
      ctx_ = std::make_unique<ClientContext>();
    }
    // With --delay-ms 1500 each answer comes after 1.5 s.
    vx::test::RelaisHubSim sim(kKennwortUtf8, kBoards, {"--delay-ms", "1500"});
    QVERIFY(sim.ok());
    WhenModal<BoardForm>([&](BoardForm& w) {
      // The first poll is still on its way when the step runs.
      QCOMPARE(Polls(w), 0);
      QTRY_COMPARE_WITH_TIMEOUT(Status(w), u"verbunden"_s, 15000);
      // The answer shown comes from exactly one poll.
      QCOMPARE(Polls(w), 1);
      Control<QPushButton>(w, "Button1")->click();
    });
    ShowVM110Status(*ctx_, HostText(sim), u"1"_s, kKennwort);
  }

  // Under a real X server: VX_SCREENSHOT_DIR (and VX_SCREENSHOT_STYLE) ask for pictures of
  // both windows filled from the simulator.
  void screenshots() {
    const QString dir = vx::client::test::ScreenshotDir();
    // QSKIP ends the test as skipped.
    if (dir.isEmpty()) QSKIP("no VX_SCREENSHOT_DIR");
    const QString look =
        qEnvironmentVariable("VX_SCREENSHOT_STYLE", QString::fromLatin1(kDefaultStyle));
    // The style applies to the whole application and is set back to kSystemStyle at the end.
    QVERIFY(ApplyStyle(*qApp, look));
    vx::test::RelaisHubSim sim(kKennwortUtf8, kBoards);
    QVERIFY(sim.ok());
    QString remote = RemoteText(HostText(sim), kKennwort);
    QString port_text = u"VM110.1.C1>>10"_s;
    WhenModal<RelaisPortForm>([&](RelaisPortForm& f) {
      vx::client::test::Screenshot(f, u"relaisport-"_s + look);
      const QSize size = f.size();
      // A second picture, 200 px wider and 60 px taller, shows how the layout stretches.
      f.resize(size.width() + 200, size.height() + 60);
      vx::client::test::Screenshot(f, u"relaisport-"_s + look + u"-wide"_s);
      Control<QPushButton>(f, "Button2")->click();
    });
    QVERIFY(!EditRelaisPort(*ctx_, remote, port_text));
    WhenModal<BoardForm>([&](BoardForm& w) {
      QTRY_COMPARE_WITH_TIMEOUT(Status(w), u"verbunden"_s, 15000);
      vx::client::test::Screenshot(w, u"board-"_s + look);
      sim.Stop();
      // Once the service is stopped, the fields hide after a failed poll.
      QTRY_VERIFY_WITH_TIMEOUT(!FelderSichtbar(w), 15000);
      vx::client::test::Screenshot(w, u"board-"_s + look + u"-getrennt"_s);
      Control<QPushButton>(w, "Button1")->click();
    });
    ShowVM110Status(*ctx_, HostText(sim), u"1"_s, kKennwort);
    // Reached only if every check above passed, since a failing QVERIFY returns at once.
    ApplyStyle(*qApp, QString::fromLatin1(kSystemStyle));
  }
};

QTEST_MAIN(RelaisHubTest)
#include "relaishub_test.moc"
