// The event editor (TForm19) on real widgets: what it shows for stored events, what it
// stores back, the accept checks, the placeholders, the mail target and the log file picker.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "client/common/ansi.h"
#include "client/eventeditor/eventeditor.h"
#include "client/eventeditor/eventform.h"
#include "client/styles/styles.h"
#include "client/ui/messages.h"
#include "modal.h"
#include "screenshot.h"

using namespace vx::client;
using vx::client::test::Control;
using vx::client::test::WhenModal;

namespace {

// An event with every field set, so round-trip checks cover each field. Tests change single fields
// as they need.
vx::TEvent Stored(const std::string& name) {
  vx::TEvent e;
  e.Name = name;
  e.aktiv = true;
  e.Ausfallzeit = 600000;
  e.Wiederholungszeit = 3600000;
  e.Mail_Server_Num = "0";
  e.EMail_Send_An = "a@x.test;";
  e.LogFile = "/var/log/extra.log";
  e.Befehl = "CheckPing";
  e.Param1 = "server1";
  e.Param2 = "500";
  e.FehlerText_Kurz = "kurz";
  e.FehlerText_Lang = "lang;zeile";
  e.Pruefzeit = "22:00:00";
  return e;
}

// Object names as the tests use them: Edit27 the name, ComboBox1 and ComboBox2 the two times,
// Edit28 the mail target text, Label7 the sensor line.
QLineEdit* NameField(QWidget& d) {
  return Control<QLineEdit>(d, "Edit27");
}
QComboBox* Ausfall(QWidget& d) {
  return Control<QComboBox>(d, "ComboBox1");
}
QComboBox* Wiederholung(QWidget& d) {
  return Control<QComboBox>(d, "ComboBox2");
}
QLineEdit* MailAn(QWidget& d) {
  return Control<QLineEdit>(d, "Edit28");
}
QLabel* Sensor(QWidget& d) {
  return Control<QLabel>(d, "Label7");
}
void Click(QWidget& d, const char* button) {
  Control<QPushButton>(d, button)->click();
}

}  // namespace

class EventEditorTest : public QObject {
  Q_OBJECT
 private:
  // Shared by all slots and rebuilt in init, so each test starts with one mail server and two
  // stored events.
  ClientContext ctx_;

 private slots:
  void init() {
    // Reset first, because tests append events and change the working copy.
    ctx_ = ClientContext();
    ctx_.konfig.MailServer = {{"Intern", "mail.x.test", "", "", "SMTP", "vx@x.test"}};
    ctx_.konfig.MailNachStandard = "std@x.test";
    ctx_.konfig.Events = {Stored("Erster"), Stored("Zweiter")};
    // Set before each test; cleanup fails the test if a WhenModal step did not run or left its
    // window open.
    test::Watch().all_ran = true;
    Messages::BeginScript();
  }
  void cleanup() {
    Messages::EndScript();
    QVERIFY2(test::Watch().all_ran, "a dialog step missed its window or left it open");
  }

  // Times not in the list show as the nearest entry (the lower one on a tie) and are stored
  // as that entry's value; -1 is "[keine]".
  void times_data() {
    QTest::addColumn<int>("ausfall");
    QTest::addColumn<int>("wiederholung");
    QTest::addColumn<QString>("ausfall_shown");
    QTest::addColumn<QString>("wiederholung_shown");
    QTest::addColumn<int>("ausfall_stored");
    QTest::addColumn<int>("wiederholung_stored");
    // 450000 ms is 7.5 minutes, midway between 5 and 10 minutes. The lower entry, 5 Minuten, is
    // shown and 300000 stored; -1 shows [keine] and stays -1.
    QTest::newRow("7.5 min tie") << 450000 << -1 << "5 Minuten"
                                 << "[keine]" << 300000 << -1;
    // Zero lies below the list, so the smallest entry, 1 Minute (60000 ms), is taken for both
    // times.
    QTest::newRow("zero") << 0 << 0 << "1 Minute"
                          << "1 Minute" << 60000 << 60000;
    // 90000000 ms is 25 hours and 86400001 is one ms past a day. Both clamp to the top entry, 24
    // Stunden, 86400000 ms.
    QTest::newRow("above a day") << 90000000 << 86400001 << "24 Stunden"
                                 << "24 Stunden" << 86400000 << 86400000;
    // 5400000 and 9000000 ms are 1.5 and 2.5 hours, both entries of the list, so they are kept as
    // they are.
    QTest::newRow("in the list") << 5400000 << 9000000 << "1.5 Stunden"
                                 << "2.5 Stunden" << 5400000 << 9000000;
  }
  void times() {
    QFETCH(int, ausfall);
    QFETCH(int, wiederholung);
    QFETCH(QString, ausfall_shown);
    QFETCH(QString, wiederholung_shown);
    QFETCH(int, ausfall_stored);
    QFETCH(int, wiederholung_stored);
    ctx_.konfig.Events[1].Ausfallzeit = ausfall;
    ctx_.konfig.Events[1].Wiederholungszeit = wiederholung;
    QString shown_a, shown_w;
    // Reads what the editor shows, then accepts without changes, so the stored times come from the
    // editor's rounding alone.
    WhenModal<EventForm>([&](EventForm& d) {
      shown_a = Ausfall(d)->currentText();
      shown_w = Wiederholung(d)->currentText();
      Click(d, "Button10");
    });
    // EditEvent returns true on accept. With false as the last argument, the event at index 1 is
    // replaced in place, so the list keeps two entries.
    QVERIFY(EditEvent(ctx_, 1, false));
    QCOMPARE(shown_a, ausfall_shown);
    QCOMPARE(shown_w, wiederholung_shown);
    QCOMPARE(ctx_.konfig.Events[1].Ausfallzeit, ausfall_stored);
    QCOMPARE(ctx_.konfig.Events[1].Wiederholungszeit, wiederholung_stored);
    QCOMPARE(ctx_.konfig.Events.size(), size_t{2});
  }

  // An unchanged event comes back whole, every field, as the list held it.
  void unchangedRoundTrip() {
    const vx::TEventListe before = ctx_.konfig.Events;
    QString caption;
    WhenModal<EventForm>([&](EventForm& d) {
      // An existing event's accept button reads Übernehmen; a new event's reads Hinzufügen (see
      // newEvent).
      caption = Control<QPushButton>(d, "Button10")->text();
      Click(d, "Button10");
    });
    QVERIFY(EditEvent(ctx_, 0, false));
    QCOMPARE(caption, QStringLiteral("Übernehmen"));
    // Whole-list equality also shows the other event untouched, and every field of this one, log
    // file and texts included.
    QVERIFY(ctx_.konfig.Events == before);
  }

  void names_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    // Names made only of blanks are refused like empty ones. Yet " Name " passes and "name"
    // passes, so the placeholder check compares the untrimmed text case-sensitively.
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blanks") << "   " << false;
    QTest::newRow("the placeholder") << "Name" << false;
    QTest::newRow("placeholder with blanks") << " Name " << true;
    QTest::newRow("lower case") << "name" << true;
    QTest::newRow("umlaut") << "Drucker Büro" << true;
  }
  void names() {
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    const vx::TEventListe before = ctx_.konfig.Events;
    bool stayed_open = false;
    bool focus_on_name = false;
    WhenModal<EventForm>([&](EventForm& d) {
      NameField(d)->setText(name);
      Click(d, "Button10");
      // Read right after the click: a refused name leaves the editor open with focus on the name
      // field, and Button1 then cancels so that EditEvent returns.
      stayed_open = d.isVisible();
      focus_on_name = d.focusWidget() == NameField(d);
      if (stayed_open) Click(d, "Button1");
    });
    QCOMPARE(EditEvent(ctx_, 0, false), accepted);
    QCOMPARE(stayed_open, !accepted);
    if (accepted) {
      QCOMPARE(FromAnsi(ctx_.konfig.Events[0].Name), name);  // as typed, not trimmed
      QCOMPARE(Messages::Shown(), QStringList());
    } else {
      QVERIFY(focus_on_name);
      // Exactly one message is shown, and the list is unchanged.
      QCOMPARE(Messages::Shown(), QStringList{"Eine Bezeichnung muss eingetragen sein!"});
      QVERIFY(ctx_.konfig.Events == before);
    }
  }

  // A new event starts in placeholders; a text placeholder empties on focus, a list or check
  // box keeps its value; nothing is added without a sensor.
  void newEvent() {
    // A full event left in the working copy shows which fields opening a new event resets.
    ctx_.arbeits_event = Stored("vorher");  // what the last opening left behind
    QStringList seen;
    WhenModal<EventForm>([&](EventForm& d) {
      seen << Control<QPushButton>(d, "Button10")->text() << NameField(d)->text()
           << Ausfall(d)->currentText() << Wiederholung(d)->currentText() << MailAn(d)->text()
           << Sensor(d)->text() << Sensor(d)->toolTip();
      // Italic type marks a placeholder. The name, failure time, mail target, sensor line and
      // active box start as placeholders; the repeat time and Edit29 do not.
      auto italic = [](QWidget* w) { return w->font().italic(); };
      QVERIFY(italic(NameField(d)) && italic(Ausfall(d)) && italic(MailAn(d)) &&
              italic(Sensor(d)) && italic(Control<QCheckBox>(d, "CheckBox1")));
      QVERIFY(!italic(Wiederholung(d)) && !italic(Control<QLineEdit>(d, "Edit29")));
      QVERIFY(!Control<QCheckBox>(d, "CheckBox1")->isChecked());
      QVERIFY(!MailAn(d)->isEnabled());
      // Focus empties the text placeholder and turns it upright. The failure-time list keeps 5
      // Minuten as a real value and only turns upright.
      NameField(d)->setFocus();
      QVERIFY(NameField(d)->text().isEmpty() && !italic(NameField(d)));
      Ausfall(d)->setFocus();
      QVERIFY(Ausfall(d)->currentText() == QStringLiteral("5 Minuten") && !italic(Ausfall(d)));
      NameField(d)->setText(QStringLiteral("Neu"));
      NameField(d)->setFocus();  // upright now: typed text stays
      QCOMPARE(NameField(d)->text(), QStringLiteral("Neu"));
      // Without a sensor the accept is refused with a message and the editor stays open; Button1
      // then cancels, so nothing is added.
      Click(d, "Button10");
      QVERIFY(d.isVisible());
      Click(d, "Button1");
    });
    // -1 opens the editor for a new event.
    QVERIFY(!EditEvent(ctx_, -1, false));
    QCOMPARE(seen, (QStringList{"Hinzufügen", "Name", "5 Minuten", "[keine]", "ABGESCHALTET",
                                "[leer]", "[leer]"}));
    QCOMPARE(Messages::Shown(), QStringList{"Der Sensor muss noch parametriert werden."});
    QCOMPARE(ctx_.konfig.Events.size(), size_t{2});
    // Only what the editor shows was reset; the rest of the working copy stays.
    const vx::TEvent& a = ctx_.arbeits_event;
    // The sensor placeholder [leer] becomes the command, while Param1 from the earlier event
    // survives.
    QCOMPARE(a.Befehl, std::string("[leer]"));
    QVERIFY(a.Name.empty() && a.Pruefzeit.empty() && a.FehlerText_Lang.empty());
    QCOMPARE(a.Param1, std::string("server1"));
    QCOMPARE(ctx_.mail_ziel.server_num, QStringLiteral("-1"));
  }

  void duplicateAppendsCancelAddsNothing() {
    WhenModal<EventForm>([](EventForm& d) {
      NameField(d)->setText(QStringLiteral("anders"));
      Click(d, "Button1");
    });
    // With true as the last argument, the event at index 1 is opened as a copy. Cancelling adds
    // nothing and keeps event 1's name despite the edit.
    QVERIFY(!EditEvent(ctx_, 1, true));
    QCOMPARE(ctx_.konfig.Events.size(), size_t{2});
    QCOMPARE(ctx_.konfig.Events[1].Name, std::string("Zweiter"));

    WhenModal<EventForm>([](EventForm& d) { Click(d, "Button10"); });
    // Accepting the unchanged copy appends it as a third entry equal to the original.
    QVERIFY(EditEvent(ctx_, 1, true));
    QCOMPARE(ctx_.konfig.Events.size(), size_t{3});
    QVERIFY(ctx_.konfig.Events[2] == ctx_.konfig.Events[1]);
  }

  // Escape and the close box cancel like "Abbruch"; F1 asks for the help.
  void escapeAndHelp() {
    int help = 0;
    // Counts calls of the help hook instead of opening help.
    ctx_.show_help = [&help] { ++help; };
    WhenModal<EventForm>([](EventForm& d) {
      NameField(d)->setText(QStringLiteral("geändert"));
      QTest::keyClick(&d, Qt::Key_F1);
      // F1 calls the hook once; Escape then cancels, so the typed name is lost.
      QTest::keyClick(&d, Qt::Key_Escape);
    });
    QVERIFY(!EditEvent(ctx_, 0, false));
    QCOMPARE(help, 1);
    WhenModal<EventForm>([](EventForm& d) {
      NameField(d)->setText(QStringLiteral("geändert"));
      // Closing the window cancels in the same way.
      d.close();
    });
    QVERIFY(!EditEvent(ctx_, 0, false));
    QCOMPARE(ctx_.konfig.Events[0].Name, std::string("Erster"));
  }

  // Enter in the name field presses the accept button.
  void enterAccepts() {
    WhenModal<EventForm>([](EventForm& d) {
      NameField(d)->setFocus();
      NameField(d)->setText(QStringLiteral("per Enter"));
      // Return in the name field accepts, and the new name is stored.
      QTest::keyClick(NameField(d), Qt::Key_Return);
    });
    QVERIFY(EditEvent(ctx_, 0, false));
    QCOMPARE(ctx_.konfig.Events[0].Name, std::string("per Enter"));
  }

  // Stored server numbers that name no server show the first one and are kept as written.
  void mailTarget_data() {
    QTest::addColumn<int>("servers");
    QTest::addColumn<QString>("num");
    QTest::addColumn<QString>("shown");
    // With no server, number 0 reads kein Mailserver vorhanden; -1 reads ABGESCHALTET with or
    // without servers.
    QTest::newRow("no server") << 0 << "0"
                               << "kein Mailserver vorhanden";
    QTest::newRow("off, no server") << 0 << "-1"
                                    << "ABGESCHALTET";
    QTest::newRow("off") << 1 << "-1"
                         << "ABGESCHALTET";
    // 7 lies beyond the one server and abc is no number. Both show the first server with its
    // recipients in quotes.
    QTest::newRow("beyond") << 1 << "7"
                            << "Intern -> \"a@x.test;\"";
    QTest::newRow("not a number") << 1 << "abc"
                                  << "Intern -> \"a@x.test;\"";
  }
  void mailTarget() {
    QFETCH(int, servers);
    QFETCH(QString, num);
    QFETCH(QString, shown);
    // Shrinks the list to no server or keeps the one server.
    ctx_.konfig.MailServer.resize(static_cast<size_t>(servers));
    ctx_.konfig.Events[0].Mail_Server_Num = ToAnsi(num);
    QString text;
    WhenModal<EventForm>([&](EventForm& d) {
      text = MailAn(d)->text();
      Click(d, "Button10");
    });
    QVERIFY(EditEvent(ctx_, 0, false));
    QCOMPARE(text, shown);
    // The stored number comes back unchanged, even when it named no server.
    QCOMPARE(FromAnsi(ctx_.konfig.Events[0].Mail_Server_Num), num);
  }

  void mailTargetNeedsAServer() {
    ctx_.konfig.MailServer.clear();
    WhenModal<EventForm>([](EventForm& d) {
      // With no server, Button19 shows the message checked below. The event's number and
      // recipients stay as stored.
      Click(d, "Button19");
      Click(d, "Button10");
    });
    QVERIFY(EditEvent(ctx_, 0, false));
    QCOMPARE(Messages::Shown(), QStringList{"Bitte zuerst einen Mailserver anlegen."});
    QCOMPARE(ctx_.konfig.Events[0].Mail_Server_Num, std::string("0"));
    QCOMPARE(ctx_.konfig.Events[0].EMail_Send_An, std::string("a@x.test;"));
  }

  // The picker starts at the field's path; a cancelled picker leaves the field.
  void logFilePicker() {
    // Only one path is queued for the picker.
    Messages::ScriptPick(QStringLiteral("/srv/logs/drucker.log"));
    WhenModal<EventForm>([](EventForm& d) {
      Click(d, "Button20");  // takes the scripted path
      Click(d, "Button20");  // cancelled: no second path scripted
      Click(d, "Button10");
    });
    QVERIFY(EditEvent(ctx_, 0, false));
    // Only the first, answered pick changed the log file.
    QCOMPARE(ctx_.konfig.Events[0].LogFile, std::string("/srv/logs/drucker.log"));
    const auto requests = Messages::PickRequests();
    QCOMPARE(requests.size(), 2);
    // The first request starts at the stored log file; the second starts at the path the first one
    // chose.
    QCOMPARE(requests[0].start, QStringLiteral("/var/log/extra.log"));
    QCOMPARE(requests[1].start, QStringLiteral("/srv/logs/drucker.log"));
    // The picker offers a .log and a .txt filter and adds log as the default suffix.
    QCOMPARE(requests[0].filter, QStringLiteral("Logfile (*.log);;Logfile (*.txt)"));
    QCOMPARE(requests[0].default_suffix, QStringLiteral("log"));
  }

  // In a light, a dark and the system look every caption is shown whole, the sensor line
  // wraps instead of widening the window, and the fields grow with it.
  void looks() {
    // A long name, with its umlaut in single-byte form, and a long host name make the sensor line
    // long enough to need wrapping.
    ctx_.konfig.Events[0].Name = "Drucker im B\xFCro des Lagers";
    ctx_.konfig.Events[0].Param1 = "sehr-langer-rechnername.lager.standort.beispiel.test";
    ctx_.konfig.Events[0].Param2 = "1500";
    for (const char* look : {"Iceberg Classico", "Tiefsee", "Windows"}) {
      QVERIFY(ApplyStyle(*qApp, QString::fromLatin1(look)));
      // Each look is checked for an existing event (index 0) and a new one (-1).
      for (int index : {0, -1}) {
        WhenModal<EventForm>([&](EventForm& d) {
          for (QWidget* w : d.findChildren<QWidget*>()) {
            if (!w->isVisible()) continue;
            if (auto* b = qobject_cast<QPushButton*>(w)) {
              const int text = b->fontMetrics().horizontalAdvance(b->text());
              // A button must leave at least 12 pixels beyond the width of its text.
              QVERIFY2(b->width() >= text + 12, qPrintable(b->text()));
            } else if (auto* l = qobject_cast<QLabel*>(w); l != nullptr && !l->wordWrap()) {
              // Labels that do not wrap must be at least as wide as their size hint, so no caption
              // is clipped.
              QVERIFY2(l->width() >= l->sizeHint().width(), qPrintable(l->text()));
            }
          }
          // With the sensor line wrapping, the window stays 700 pixels wide or less.
          QVERIFY(d.width() <= 700);
          if (!test::ScreenshotDir().isEmpty()) {
            test::Screenshot(d, QStringLiteral("event_%1_%2")
                                    .arg(QString::fromLatin1(look).replace(' ', '_'))
                                    .arg(index == -1 ? "neu" : "bearbeiten"));
          }
          const int field = NameField(d)->width();
          d.resize(d.width() + 200, d.height());
          // Lets the layout apply the resize before measuring; all 200 added pixels must go to the
          // name field.
          QApplication::processEvents();
          QCOMPARE(NameField(d)->width(), field + 200);
          Click(d, "Button1");
        });
        // The result is not checked, because Button1 cancels in every case.
        EditEvent(ctx_, index, false);
      }
    }
    // Back to the system look, so later tests do not run in the last look of the loop.
    ApplyStyle(*qApp, QString::fromLatin1(kSystemStyle));
  }

  // Indices outside the list are refused without a window.
  void badIndex() {
    // With two events, 2 is one past the end and -2 lies below the new-event value -1. No
    // WhenModal step is set up for either call.
    QVERIFY(!EditEvent(ctx_, 2, false));
    QVERIFY(!EditEvent(ctx_, -2, false));
    QCOMPARE(ctx_.konfig.Events.size(), size_t{2});
  }

  // The dialog is made once per context and reused.
  void createdOnce() {
    EventForm* first = nullptr;
    EventForm* second = nullptr;
    WhenModal<EventForm>([&](EventForm& d) {
      first = &d;
      Click(d, "Button1");
    });
    EditEvent(ctx_, 0, false);
    WhenModal<EventForm>([&](EventForm& d) {
      second = &d;
      Click(d, "Button1");
    });
    EditEvent(ctx_, -1, false);
    // The same dialog object serves an existing and a new event.
    QVERIFY(first != nullptr && first == second);
  }
};

QTEST_MAIN(EventEditorTest)
#include "eventeditor_test.moc"
