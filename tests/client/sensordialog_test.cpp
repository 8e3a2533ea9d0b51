// The sensor parameter dialog (TForm5) driven as a user would: the rows per keyword laid out
// from a record and read back, the check time, a change of type, the pickers it opens, the
// mail text editor, and "Test" against the real service program of a temp installation.
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <filesystem>
#include <functional>

#include "client/common/ansi.h"
#include "client/mailtexts/mailtextform.h"
#include "client/relaishub/relaisportform.h"
#include "client/sensordialog/sensordialog.h"
#include "client/sensordialog/sensorform.h"
#include "client/sensordialog/sensortypeform.h"
#include "client/servicecontrol/servicepicker.h"
#include "client/styles/styles.h"
#include "client/ui/messages.h"
#include "client/ui/windowset.h"
#include "mainwindow_env.h"
#include "platform/registry.h"
#include "platform/servicemanager.h"
#include "screenshot.h"
#include "shared/handoff.h"
#include "shared/scramble.h"
#include "support/process.h"
#include "support/scoped_env.h"

using namespace vx::client;
using vx::client::test::Find;

namespace {

using namespace Qt::StringLiterals;

// Problems found inside timer callbacks and nested dialog loops. A QVERIFY there would only leave
// the lambda, so they are collected here and checked in cleanup.
QStringList g_problems;

// Runs `action` on the modal window of type T as soon as it is shown; the window must be
// closed by what `action` does.
template <class T>
void WhenShown(const std::function<void(T&)>& action, int tries = 200) {
  // The first look comes at once and each retry 10 ms later, up to 200 retries. The timer fires
  // inside the modal loop of the dialog being opened.
  QTimer::singleShot(tries == 200 ? 0 : 10, [action, tries] {
    // Only the topmost modal window is seen. A nested picker therefore needs its own WhenShown,
    // queued before the click that opens it.
    auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
    if (w == nullptr) {
      // Re-arms the timer with one fewer try rather than blocking the event loop.
      if (tries > 0) return WhenShown<T>(action, tries - 1);
      g_problems << u"a dialog was never shown: "_s +
                        QString::fromLatin1(T::staticMetaObject.className());
      return;
    }
    // Keys go to the active window only.
    if (!QTest::qWaitForWindowActive(w)) g_problems << u"dialog not active"_s;
    action(*w);
    // Rejecting a dialog left open ends its exec, so a faulty action records a problem instead of
    // hanging the test.
    if (w->isVisible()) {
      g_problems << w->objectName() + u" stayed open"_s;
      w->reject();
    }
  });
}

// EditSensor on `e` with `while_open` acting on the dialog.
bool RunEditor(ClientContext& ctx, vx::TEvent& e, const std::function<void(SensorForm&)>& action) {
  // The watcher must be queued before EditSensor, which blocks in the dialog's loop until the
  // dialog closes. The result is true only when the dialog was taken over with Übernehmen.
  bool ran = false;
  WhenShown<SensorForm>([&](SensorForm& f) {
    ran = true;
    action(f);
  });
  const bool accepted = EditSensor(ctx, e);
  if (!ran) g_problems << u"the sensor dialog was never shown"_s;
  return accepted;
}

void Click(QWidget* w, const char* name) {
  QTest::mouseClick(Find<QPushButton>(w, name), Qt::LeftButton);
}

// Parameter rows are numbered 1 to 4 in the widget names.
QLineEdit* Edit(SensorForm& f, int row) {
  return f.findChild<QLineEdit*>(u"EditParam"_s + QString::number(row));
}
QComboBox* Combo(SensorForm& f, int row) {
  return f.findChild<QComboBox*>(u"ComboBoxParam"_s + QString::number(row));
}

// One parameter row as a user sees it: "" when hidden, else kind:label=value, where kind is
// text, digits, list (with the number of entries), pick (text with an enabled "...") or
// port (a disabled field, set only through its enabled "..."). Whatever contradicts the kind
// is a problem.
QString RowText(SensorForm& f, int row) {
  const QString nr = QString::number(row);
  auto* label = f.findChild<QLabel*>(u"LabelParam"_s + nr);
  QLineEdit* edit = Edit(f, row);
  QComboBox* combo = Combo(f, row);
  // The "..." of row r is Button(r+4): Button5 for row 1 and Button6 for row 2.
  auto* wahl = f.findChild<QPushButton*>(u"Button"_s + QString::number(row + 4));
  if (label->isHidden()) {
    if (!edit->isHidden() || !combo->isHidden() || !wahl->isHidden()) {
      g_problems << u"row %1 hidden but a field shows"_s.arg(row);
    }
    return {};
  }
  if (!combo->isHidden()) {
    if (!edit->isHidden() || !wahl->isHidden() || label->buddy() != combo) {
      g_problems << u"list row %1 shows more than its list"_s.arg(row);
    }
    return u"list%1:%2=%3"_s.arg(combo->count()).arg(label->text(), combo->currentText());
  }
  if (label->buddy() != edit) g_problems << u"row %1: label not bound to its field"_s.arg(row);
  // A row that accepts only digits carries a validator. Without one, the row takes any text.
  QString kind = edit->validator() != nullptr ? u"digits"_s : u"text"_s;
  if (!wahl->isHidden()) {
    if (!wahl->isEnabled()) g_problems << u"row %1: \"...\" disabled"_s.arg(row);
    // An enabled field with "..." may be typed in or picked. A disabled one is only set through
    // the picker.
    kind = edit->isEnabled() ? u"pick"_s : u"port"_s;
  } else if (!edit->isEnabled()) {
    g_problems << u"row %1: field disabled without a picker"_s.arg(row);
  }
  return kind + u':' + label->text() + u'=' + edit->text();
}

QStringList Rows(SensorForm& f) {
  return {RowText(f, 1), RowText(f, 2), RowText(f, 3), RowText(f, 4)};
}

// Every text field gets a value, some with non-ASCII single-byte characters, so a record compare
// catches any field changed or re-encoded. Param4 has no row in any type shown here, and reading
// back empties it.
vx::TEvent Record(const char* befehl, const char* p1 = "", const char* p2 = "", const char* p3 = "",
                  const char* pruefzeit = "") {
  vx::TEvent e;
  e.aktiv = true;
  e.Name = "Server \xE4 1";
  e.Befehl = befehl;
  e.Param1 = p1;
  e.Param2 = p2;
  e.Param3 = p3;
  e.Param4 = "vier";
  e.Pruefzeit = pruefzeit;
  e.FehlerText_Kurz = "eigener Betreff \x81";
  // Long texts as the mail text editor stores them: every line ended by ";".
  e.FehlerText_Lang = "eigener Text;zweite Zeile \xFC;";
  e.WiederGutText_Kurz = "gut";
  e.WiederGutText_Lang = "wieder gut;";
  e.WiederholungText_Kurz = "noch";
  e.WiederholungText_Lang = "immer noch;";
  return e;
}

// A temp installation: base directory, registry and service manager of its own.
struct Env {
  // Members are initialised in declaration order. The directory comes first because the two
  // variables below call Path(), which reads it.
  QTemporaryDir dir;
  // Points the registry store and the built-in service manager at files inside the temp directory.
  vx::test::ScopedEnv registry{"VIGILANTIX_REGISTRY", Path("registry.db")};
  vx::test::ScopedEnv services{"VIGILANTIX_SERVICE_DIR", Path("services")};
  ClientContext ctx;

  // The base directory ends in '/', and the service program is expected directly under it, as
  // InstallServiceProgram places it.
  Env() { ctx.base_dir = dir.path() + u'/'; }
  std::string Path(const char* name) const {
    return (dir.path() + u'/' + QString::fromLatin1(name)).toStdString();
  }
  void InstallServiceProgram() const {
    // copy_file fails if the target already exists, so this is called at most once per Env.
    std::filesystem::copy_file(vx::test::BuiltProgram("service/VigilantixExe"),
                               Path("VigilantixExe"));
  }
  // What the hand-off leaves in the shared key; all empty after every exchange.
  QStringList ExchangeValues() const {
    std::unique_ptr<vx::RegistryStore> store;
    // A store that won't open yields a non-empty list, so the isEmpty checks fail instead of
    // passing silently.
    if (!vx::RegistryStore::Open(Path("registry.db"), &store).ok()) return {u"<no store>"_s};
    QStringList values;
    std::vector<std::string_view> names = {vx::kTmpExecuteCMDBefehl, vx::kTmpExecuteCMDAntwort};
    names.insert(names.end(), vx::kTmpExecuteCMDParams.begin(), vx::kTmpExecuteCMDParams.end());
    for (std::string_view name : names) {
      vx::RegValue v;
      // A value counts as left behind only if it could be read and is non-empty.
      if (store->ReadValue(vx::kHandoffHive, vx::kHandoffKey, name, &v).ok() && !v.text.empty()) {
        values << QString::fromStdString(std::string(name));
      }
    }
    return values;
  }
};

const QString kOk = u"Sensor nicht ausgelöst. (Alles OK)"_s;
const QString kAusgeloest = u"Sensor ausgelöst. (Fehlerfall)"_s;

}  // namespace

class SensorDialogTest : public QObject {
  Q_OBJECT
 private slots:
  // Starts recording messages for each test, so Messages::Shown() lists only this test's texts.
  void init() {
    g_problems.clear();
    Messages::BeginScript();
  }
  void cleanup() {
    Messages::EndScript();
    // All collected problems are joined into one failure message.
    QVERIFY2(g_problems.isEmpty(), qPrintable(g_problems.join(u"; "_s)));
  }

  void controlsAsLaidOut() {
    Env env;
    vx::TEvent e = Record("CheckPing", "server1", "500");
    // Leaving with Abbruch makes EditSensor return false.
    QVERIFY(!RunEditor(env.ctx, e, [](SensorForm& f) {
      QCOMPARE(f.windowTitle(), u"Event \"Server ä 1\""_s);
      QCOMPARE(Find<QLabel>(&f, "Label1")->text(), u"Sensorart"_s);
      QCOMPARE(Find<QLabel>(&f, "Label1")->buddy(), Find<QLineEdit>(&f, "Edit1"));
      QVERIFY(!Find<QLineEdit>(&f, "Edit1")->isEnabled());
      QCOMPARE(Find<QLineEdit>(&f, "Edit1")->text(), u"Ping"_s);
      QCOMPARE(Find<QPushButton>(&f, "Button19")->text(), u"..."_s);
      QCOMPARE(Find<QGroupBox>(&f, "GroupBox1")->title(), u"Einstellungen"_s);
      QCOMPARE(Find<QGroupBox>(&f, "GroupBox2")->title(), u"Mailtexte"_s);
      QCOMPARE(Find<QGroupBox>(&f, "GroupBox3")->title(), u"Test (mit obrigen Einstellungen)"_s);
      QCOMPARE(Find<QPushButton>(&f, "Button3")->text(), u"Ändern"_s);
      QCOMPARE(Find<QPushButton>(&f, "Button4")->text(), u"Test"_s);
      QCOMPARE(Find<QPushButton>(&f, "Button2")->text(), u"Übernehmen"_s);
      QVERIFY(Find<QPushButton>(&f, "Button2")->isDefault());
      QCOMPARE(Find<QPushButton>(&f, "Button1")->text(), u"Abbruch"_s);
      QCOMPARE(Find<QCheckBox>(&f, "CheckBox1")->text(), u"invertiert"_s);
      QCOMPARE(Find<QCheckBox>(&f, "CheckBox2")->text(), u"Prüfzeitpunkt"_s);
      QCOMPARE(Find<QTimeEdit>(&f, "DateTimePicker1")->displayFormat(), u"HH:mm:ss"_s);
      // Wider for long commands, the fields with it; the height stays that of the rows.
      const int edit_width = Edit(f, 1)->width();
      const int height = f.height();
      f.resize(f.width() + 200, f.height() + 150);
      // Posted layout requests are processed first, so the widths are measured after the new
      // layout.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      QApplication::processEvents();
      QCOMPARE(Edit(f, 1)->width(), edit_width + 200);
      QCOMPARE(f.height(), height);
      Click(&f, "Button1");
    }));
  }

  // Laid out from a record and read back with Übernehmen, over every keyword.
  void rowsAndReadBack_data() {
    QTest::addColumn<QByteArray>("befehl");
    QTest::addColumn<QList<QByteArray>>("stored");  // Param1 to Param3
    QTest::addColumn<QString>("sensorart");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QList<QByteArray>>("result");  // Param1 to Param4
    using L = QList<QByteArray>;
    auto row = [](const char* name, const char* befehl, L stored, const char* sensorart,
                  QStringList rows, L result) {
      QTest::newRow(name) << QByteArray(befehl) << stored << QString::fromUtf8(sensorart) << rows
                          << result;
    };
    // Param3 "x" has no row for this type and is emptied on reading back.
    row("ping", "CheckPing", {"server1", "500", "x"}, "Ping",
        {"text:Ziel=server1", "digits:Timeout MS (optional)=500", "", ""},
        {"server1", "500", "", ""});
    row("tcp", "TryTCPSocket", {"h:25", "", ""}, "TCP-Verbindungstest",
        {"text:Host:Port=h:25", "digits:Timeout MS (optional)=", "", ""}, {"h:25", "", "", ""});
    row("drive new", "CheckDriveSpace", {"", "", ""}, "Kapazität Laufwerk (frei)",
        {"list26:Laufwerk=C:\\", "digits:min. Kapazität frei (MB)=", "", ""}, {"C:\\", "", "", ""});
    row("drive d", "CheckDriveSpace", {"d:\\daten", "2048", ""}, "Kapazität Laufwerk (frei)",
        {"list26:Laufwerk=D:\\", "digits:min. Kapazität frei (MB)=2048", "", ""},
        {"D:\\", "2048", "", ""});
    row("service", "CheckService", {"cron", "server7", ""}, "Dienst gestartet?",
        {"pick:Dienstalias=cron", "text:RemoteIP [optional]=server7", "", ""},
        {"cron", "server7", "", ""});
    row("directory", "CheckDirectory", {"/srv/d\xE4ten", "x", ""}, "Verzeichnis erreichbar?",
        {"text:Pfad=/srv/däten", "", "", ""}, {"/srv/d\xE4ten", "", "", ""});
    row("registry", "CheckRegistry", {"HKLM\\X\\y", "1", ""}, "Registrywert",
        {"text:Zweig=HKLM\\X\\y", "text:Prüfwert=1", "", ""}, {"HKLM\\X\\y", "1", "", ""});
    // The value must match a list entry exactly. "85" without "%" does not, so the default 50% is
    // selected and stored.
    row("ram 85%", "CheckPercentRAMUsage", {"85%", "", ""}, "RAM Belegung (Prozent)",
        {"list101:Schwelle=85%", "", "", ""}, {"85%", "", "", ""});
    row("ram 85", "CheckPercentRAMUsage", {"85", "", ""}, "RAM Belegung (Prozent)",
        {"list101:Schwelle=50%", "", "", ""}, {"50%", "", "", ""});
    // Quotes, semicolons and backslashes go through the text row unchanged.
    row("command", "CheckCommand", {"printf '%s;' \"a\\\\b\"", "*a*", ""}, "CMD Prüfung",
        {"text:Kommando=printf '%s;' \"a\\\\b\"", "text:Suchfilter [Wildchars möglich]=*a*", "",
         ""},
        {"printf '%s;' \"a\\\\b\"", "*a*", "", ""});
    // Row 2 is the port row, disabled and set only through its picker. Row 3 offers Ja and Nein.
    row("relais Ja", "CheckRelaisHub", {"10.0.0.5", "1:2=1", "Ja"}, "USB-Board",
        {"text:RelaisHub Host=10.0.0.5", "port:IO-Port + Bedingung=1:2=1",
         "list2:Fehler bei Nicherreichbarkeit=Ja", ""},
        {"10.0.0.5", "1:2=1", "Ja", ""});
    row("relais Nein", "CheckRelaisHub", {"h", "", "Nein"}, "USB-Board",
        {"text:RelaisHub Host=h",
         "port:IO-Port + Bedingung=", "list2:Fehler bei Nicherreichbarkeit=Nein", ""},
        {"h", "", "Nein", ""});
    // Anything other than exactly "Ja", including an empty value or "ja", shows and stores "Nein".
    row("relais empty", "CheckRelaisHub", {"h", "", ""}, "USB-Board",
        {"text:RelaisHub Host=h",
         "port:IO-Port + Bedingung=", "list2:Fehler bei Nicherreichbarkeit=Nein", ""},
        {"h", "", "Nein", ""});
    row("relais other", "CheckRelaisHub", {"h", "", "ja"}, "USB-Board",
        {"text:RelaisHub Host=h",
         "port:IO-Port + Bedingung=", "list2:Fehler bei Nicherreichbarkeit=Nein", ""},
        {"h", "", "Nein", ""});
    // No rows, and all four parameters are emptied. An unknown keyword is shown under its own
    // name.
    row("leer", "[leer]", {"a", "b", "c"}, "[leer]", {"", "", "", ""}, {"", "", "", ""});
    row("unknown", "CheckWetter", {"a", "b", "c"}, "CheckWetter", {"", "", "", ""},
        {"", "", "", ""});
  }
  void rowsAndReadBack() {
    QFETCH(QByteArray, befehl);
    QFETCH(QList<QByteArray>, stored);
    QFETCH(QString, sensorart);
    QFETCH(QStringList, rows);
    QFETCH(QList<QByteArray>, result);
    Env env;
    // A valid check time is given so that it must come back unchanged.
    const vx::TEvent before = Record(befehl.constData(), stored[0].constData(),
                                     stored[1].constData(), stored[2].constData(), "06:30:00");
    vx::TEvent e = before;
    QStringList shown;
    QString art;
    QVERIFY(RunEditor(env.ctx, e, [&](SensorForm& f) {
      shown = Rows(f);
      art = Find<QLineEdit>(&f, "Edit1")->text();
      Click(&f, "Button2");
    }));
    QCOMPARE(shown, rows);
    QCOMPARE(art, sensorart);
    vx::TEvent expected = before;
    expected.Param1 = result[0].toStdString();
    expected.Param2 = result[1].toStdString();
    expected.Param3 = result[2].toStdString();
    expected.Param4 = result[3].toStdString();
    QCOMPARE(QByteArray::fromStdString(e.Param1), result[0]);
    QCOMPARE(QByteArray::fromStdString(e.Param2), result[1]);
    QCOMPARE(QByteArray::fromStdString(e.Param3), result[2]);
    QCOMPARE(QByteArray::fromStdString(e.Param4), result[3]);
    QCOMPARE(e.Pruefzeit, std::string("06:30:00"));
    // The whole record is compared, so no untouched field may change.
    QVERIFY(e == expected);  // texts byte for byte, name and the rest untouched
    // A valid take-over shows no message.
    QVERIFY(Messages::Shown().isEmpty());
  }

  void editedValuesAreStored() {
    Env env;
    vx::TEvent e = Record("CheckRelaisHub", "h", "1:1=0", "Nein");
    QVERIFY(RunEditor(env.ctx, e, [](SensorForm& f) {
      Edit(f, 1)->clear();
      QTest::keyClicks(Edit(f, 1), u"10.1.1.1"_s);
      // Index 0 of the Ja/Nein list is "Ja".
      Combo(f, 3)->setCurrentIndex(0);
      Find<QCheckBox>(&f, "CheckBox1")->click();
      Click(&f, "Button2");
    }));
    QCOMPARE(e.Param1, std::string("10.1.1.1"));
    QCOMPARE(e.Param2, std::string("1:1=0"));
    QCOMPARE(e.Param3, std::string("Ja"));
    QVERIFY(e.invertEvent_1);
  }

  // The timeout row filters typed input to digits. The target row takes every character.
  void digitsOnlyWhereAsked() {
    Env env;
    vx::TEvent e = Record("CheckPing", "", "5x");
    QString digits_shown;
    QVERIFY(RunEditor(env.ctx, e, [&](SensorForm& f) {
      digits_shown = Edit(f, 2)->text();  // a stored value is shown as it is
      Edit(f, 2)->clear();
      QTest::keyClicks(Edit(f, 2), u"12ab-3 4"_s);
      QTest::keyClicks(Edit(f, 1), u"host-1.b"_s);
      Click(&f, "Button2");
    }));
    QCOMPARE(digits_shown, u"5x"_s);
    // "12ab-3 4" typed into the digits row keeps only 1234.
    QCOMPARE(e.Param2, std::string("1234"));
    QCOMPARE(e.Param1, std::string("host-1.b"));
  }

  // The check box decides whether a time is stored; the picker shows only while it is ticked.
  void pruefzeitpunkt_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QTime>("shown");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("result");
    // Without a stored time, the picker shows 22:00 and nothing is stored.
    QTest::newRow("none") << QByteArray("") << false << QTime(22, 0) << "" << QByteArray("");
    QTest::newRow("kept") << QByteArray("06:30:15") << true << QTime(6, 30, 15) << ""
                          << QByteArray("06:30:15");
    // A short form is accepted and normalised to HH:mm:ss on take-over.
    QTest::newRow("short form") << QByteArray("7:05") << true << QTime(7, 5) << ""
                                << QByteArray("07:05:00");
    // An unreadable stored time still ticks the box, but shows and stores 22:00:00.
    QTest::newRow("unreadable") << QByteArray("25:99") << true << QTime(22, 0) << ""
                                << QByteArray("22:00:00");
    QTest::newRow("ticked") << QByteArray("") << false << QTime(22, 0) << "tick"
                            << QByteArray("22:00:00");
    QTest::newRow("ticked and set")
        << QByteArray("") << false << QTime(22, 0) << "tick+set" << QByteArray("07:08:09");
    // Unticking the box stores an empty time even though one was stored before.
    QTest::newRow("unticked") << QByteArray("06:30:15") << true << QTime(6, 30, 15) << "tick"
                              << QByteArray("");
  }
  void pruefzeitpunkt() {
    QFETCH(QByteArray, stored);
    QFETCH(bool, ticked);
    QFETCH(QTime, shown);
    QFETCH(QString, action);
    QFETCH(QByteArray, result);
    Env env;
    vx::TEvent e = Record("CheckPing", "h", "", "", stored.constData());
    // Each observation starts at the opposite of its expected value, so a callback that never ran
    // fails the compares.
    bool box = !ticked;
    bool picker_visible = !ticked;
    QTime time;
    bool visible_after = ticked;
    QVERIFY(RunEditor(env.ctx, e, [&](SensorForm& f) {
      auto* check = Find<QCheckBox>(&f, "CheckBox2");
      auto* picker = Find<QTimeEdit>(&f, "DateTimePicker1");
      box = check->isChecked();
      picker_visible = picker->isVisible();
      time = picker->time();
      if (action.startsWith(u"tick"_s)) {
        QTest::mouseClick(check, Qt::LeftButton);
        visible_after = picker->isVisible();
      }
      if (action == u"tick+set"_s) picker->setTime(QTime(7, 8, 9));
      Click(&f, "Button2");
    }));
    QCOMPARE(box, ticked);
    QCOMPARE(picker_visible, ticked);
    QCOMPARE(time, shown);
    if (!action.isEmpty()) QCOMPARE(visible_after, !ticked);
    QCOMPARE(QByteArray::fromStdString(e.Pruefzeit), result);
  }

  // Every way out but Übernehmen leaves the record as it was, whatever was changed inside.
  void cancelLeavesTheRecord_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("Abbruch") << "abbruch";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("close box") << "close";
  }
  void cancelLeavesTheRecord() {
    QFETCH(QString, way);
    Env env;
    // The unreadable time "25:99" would be rewritten on take-over. Here it must survive byte for
    // byte.
    const vx::TEvent before = Record("CheckPing", "server1", "500", "", "25:99");
    vx::TEvent e = before;
    QVERIFY(!RunEditor(env.ctx, e, [&](SensorForm& f) {
      Edit(f, 1)->setText(u"anders"_s);
      Find<QCheckBox>(&f, "CheckBox1")->click();
      Find<QCheckBox>(&f, "CheckBox2")->click();
      // The type picker's watcher is queued before Button19 opens it. Row 4 is the directory type,
      // and the picker's Button1 takes the choice.
      WhenShown<SensorTypeForm>([](SensorTypeForm& p) {
        auto* list = p.findChild<QListWidget*>(u"ListBox1"_s);
        list->setCurrentRow(4);
        Click(&p, "Button1");
      });
      Click(&f, "Button19");
      QCOMPARE(Find<QLineEdit>(&f, "Edit1")->text(), u"Verzeichnis erreichbar?"_s);
      if (way == u"abbruch"_s) {
        Click(&f, "Button1");
      } else if (way == u"escape"_s) {
        // Escape in a field reaches the dialog and rejects it.
        QTest::keyClick(Edit(f, 1), Qt::Key_Escape);
      } else {
        f.close();
      }
    }));
    QVERIFY(e == before);
    // Opened again, the dialog shows the record, not what was left in it.
    QVERIFY(!RunEditor(env.ctx, e, [](SensorForm& f) {
      QCOMPARE(Rows(f),
               QStringList({"text:Ziel=server1", "digits:Timeout MS (optional)=500", "", ""}));
      QVERIFY(!Find<QCheckBox>(&f, "CheckBox1")->isChecked());
      Click(&f, "Button1");
    }));
  }

  void enterTakesOver() {
    Env env;
    vx::TEvent e = Record("CheckDirectory", "/a");
    QVERIFY(RunEditor(env.ctx, e, [](SensorForm& f) {
      Edit(f, 1)->setText(u"/b"_s);
      // Return in a line edit triggers the default button, Übernehmen.
      QTest::keyClick(Edit(f, 1), Qt::Key_Return);
    }));
    QCOMPARE(e.Param1, std::string("/b"));
  }

  // Another type: parameters empty, the new type's default texts, inversion and check time
  // kept. The same type again or a cancelled picker: nothing changes.
  void typeChange() {
    Env env;
    vx::TEvent e = Record("CheckPing", "server1", "500", "", "07:00:00");
    e.invertEvent_1 = true;
    const vx::TEvent before = e;
    QStringList after_same;
    QStringList after_cancel;
    QStringList after_change;
    QVERIFY(RunEditor(env.ctx, e, [&](SensorForm& f) {
      Edit(f, 1)->setText(u"getippt"_s);
      // Picking the same type again keeps what was typed instead of restoring the record.
      WhenShown<SensorTypeForm>([](SensorTypeForm& p) { Click(&p, "Button1"); });  // Ping again
      Click(&f, "Button19");
      after_same = Rows(f);
      WhenShown<SensorTypeForm>([](SensorTypeForm& p) {
        p.findChild<QListWidget*>(u"ListBox1"_s)->setCurrentRow(4);
        Click(&p, "Button2");
      });
      Click(&f, "Button19");
      after_cancel = Rows(f);
      WhenShown<SensorTypeForm>([](SensorTypeForm& p) {
        p.findChild<QListWidget*>(u"ListBox1"_s)->setCurrentRow(4);
        Click(&p, "Button1");
      });
      Click(&f, "Button19");
      after_change = Rows(f);
      Click(&f, "Button2");
    }));
    const QStringList typed = {"text:Ziel=getippt", "digits:Timeout MS (optional)=500", "", ""};
    QCOMPARE(after_same, typed);
    QCOMPARE(after_cancel, typed);
    // A real change of type clears every row; the directory type has only its path row.
    QCOMPARE(after_change, QStringList({"text:Pfad=", "", "", ""}));
    vx::TEvent expected = before;
    expected.Befehl = "CheckDirectory";
    expected.Param1 = expected.Param2 = expected.Param3 = expected.Param4 = "";
    // GetStandardTexte fills in the default mail texts. Checking that the long text is non-empty
    // shows the compare proves the texts were replaced.
    GetStandardTexte(u"CheckDirectory"_s, expected);
    QVERIFY(!expected.FehlerText_Lang.empty());
    QVERIFY(e == expected);
  }

  // A drive that names no letter selects nothing; Übernehmen and Test then refuse with a
  // message and the dialog stays open until a drive is chosen.
  void driveWithoutLetter() {
    Env env;
    vx::TEvent e = Record("CheckDriveSpace", "7", "100");
    int index = 0;
    bool open_after_refusal = false;
    QVERIFY(RunEditor(env.ctx, e, [&](SensorForm& f) {
      // "7" names no drive letter, so the list has no selection (-1).
      index = Combo(f, 1)->currentIndex();
      Click(&f, "Button2");
      // Test refuses as well, so the two identical refusals below come from Übernehmen and Test.
      Click(&f, "Button4");
      open_after_refusal = f.isVisible();
      // Index 4 is E:\, counting from A:\.
      Combo(f, 1)->setCurrentIndex(4);
      Click(&f, "Button2");
    }));
    QCOMPARE(index, -1);
    QVERIFY(open_after_refusal);
    const QString refusal = u"Bitte einen Wert für \"Laufwerk\" auswählen."_s;
    QCOMPARE(Messages::Shown(), QStringList({refusal, refusal}));
    QCOMPARE(e.Param1, std::string("E:\\"));
    QCOMPARE(e.Param2, std::string("100"));
    // The refused Test started no hand-off, so the shared key stays empty.
    QVERIFY(env.ExchangeValues().isEmpty());
  }

  // "..." of Dienstalias hands both fields to the service picker and takes its choice;
  // the port row's "..." hands its two to the port dialog; other rows have none.
  void serviceAndPortPickers() {
    Env env;
    for (const char* name : {"alpha", "beta"}) {
      vx::ServiceConfig c;
      c.name = name;
      c.display_name = name;
      c.binary_path = std::string("/opt/") + name;
      // Two services are installed in the temp service manager so the picker has entries to list.
      QVERIFY(vx::OpenBuiltinServiceManager(env.Path("services"))->Install(c).ok());
    }
    vx::TEvent e = Record("CheckService", "beta");
    QString preselected;
    QVERIFY(RunEditor(env.ctx, e, [&](SensorForm& f) {
      // Cancelled: nothing changes.
      WhenShown<ServicePicker>([](ServicePicker& p) { Click(&p, "Button2"); });
      Click(&f, "Button5");
      QCOMPARE(Edit(f, 1)->text(), u"beta"_s);
      WhenShown<ServicePicker>([&](ServicePicker& p) {
        auto* list = p.findChild<QTreeWidget*>(u"ListView1"_s);
        // value(0) returns nullptr when nothing is selected, which guards the indexing.
        preselected =
            list->selectedItems().value(0) ? list->selectedItems()[0]->text(1) : QString();
        list->clearSelection();
        // The first entry is alpha, which becomes Param1.
        list->topLevelItem(0)->setSelected(true);
        Click(&p, "Button1");
      });
      Click(&f, "Button5");
      Click(&f, "Button2");
    }));
    QCOMPARE(preselected, u"beta"_s);
    QCOMPARE(e.Param1, std::string("alpha"));
    QCOMPARE(e.Param2, std::string(""));

    // The port row's "..." opens the port dialog on both texts; its field is set only there.
    // An empty condition opens the dialog without asking the (here unreachable) service.
    e = Record("CheckRelaisHub", "relais.invalid:2000", "", "Ja");
    QString opened_with;
    QVERIFY(RunEditor(env.ctx, e, [&](SensorForm& f) {
      // Button6 is row 2's "...". For this type, rows 1, 3 and 4 have no picker.
      QVERIFY(Find<QPushButton>(&f, "Button6")->isEnabled());
      QVERIFY(!Edit(f, 2)->isEnabled());
      QVERIFY(Find<QPushButton>(&f, "Button5")->isHidden());
      QVERIFY(Find<QPushButton>(&f, "Button7")->isHidden());
      QVERIFY(Find<QPushButton>(&f, "Button8")->isHidden());
      // Cancelled: nothing changes.
      WhenShown<RelaisPortForm>([&](RelaisPortForm& p) {
        opened_with = Find<QLineEdit>(&p, "Edit1")->text();
        // A change made in the port dialog and then cancelled must leave both fields as they were.
        Find<QComboBox>(&p, "ComboBox1")->setCurrentIndex(3);
        Click(&p, "Button2");
      });
      Click(&f, "Button6");
      QCOMPARE(Edit(f, 1)->text(), u"relais.invalid:2000"_s);
      QCOMPARE(Edit(f, 2)->text(), QString());
      WhenShown<RelaisPortForm>([&](RelaisPortForm& p) {
        // Password "geheim", device 3, port A1 (index 0), condition ">" (index 2) and value 100
        // give "VM110.3.A1>>100". The host text gains "@" and the scrambled password.
        Find<QLineEdit>(&p, "Edit2")->setText(u"geheim"_s);
        Find<QComboBox>(&p, "ComboBox1")->setCurrentIndex(3);
        Find<QComboBox>(&p, "ComboBox2")->setCurrentIndex(0);
        Find<QComboBox>(&p, "ComboBox3")->setCurrentIndex(2);
        Find<QComboBox>(&p, "ComboBox4")->setCurrentIndex(100);
        Click(&p, "Button1");
      });
      Click(&f, "Button6");
      QCOMPARE(Edit(f, 2)->text(), u"VM110.3.A1>>100"_s);
      QVERIFY(Edit(f, 1)->text().startsWith(u"relais.invalid:2000@"_s));
      Click(&f, "Button2");
    }));
    QCOMPARE(opened_with, u"relais.invalid:2000"_s);
    QCOMPARE(e.Param2, std::string("VM110.3.A1>>100"));
    const std::string prefix = "relais.invalid:2000@";
    QVERIFY(e.Param1.starts_with(prefix));
    // Unscrambling what follows the prefix gives back the typed password, so only scrambled text
    // is stored.
    QCOMPARE(vx::UnscrambleText(e.Param1.substr(prefix.size())), std::string("geheim"));
  }

  // "Ändern" works on the dialog's texts: taken over only with the dialog, and not at all
  // after Abbruch.
  void mailTexts() {
    Env env;
    const vx::TEvent before = Record("CheckPing", "server1");
    // Button2 of the mail text editor takes the texts over; Button1 discards them.
    auto change_subject = [](MailTextForm& m) {
      auto* subject = m.findChild<QLineEdit*>(u"Edit1"_s);
      subject->setText(u"Neuer Betreff ö"_s);
      Click(&m, "Button2");
    };
    vx::TEvent e = before;
    QVERIFY(!RunEditor(env.ctx, e, [&](SensorForm& f) {
      WhenShown<MailTextForm>(change_subject);
      Click(&f, "Button3");
      Click(&f, "Button1");
    }));
    QVERIFY(e == before);
    // The subject is compared byte for byte, including its non-ASCII byte.
    QCOMPARE(QByteArray::fromStdString(e.FehlerText_Kurz), QByteArray("eigener Betreff \x81"));

    QVERIFY(RunEditor(env.ctx, e, [&](SensorForm& f) {
      WhenShown<MailTextForm>(change_subject);
      Click(&f, "Button3");
      Click(&f, "Button2");
    }));
    // The edited subject comes back in the record's single-byte encoding.
    QCOMPARE(QByteArray::fromStdString(e.FehlerText_Kurz), QByteArray("Neuer Betreff \xF6"));
    vx::TEvent rest = e;
    rest.FehlerText_Kurz = before.FehlerText_Kurz;
    // Taken over, the sensor part is read back whole: Param4 has no row and is emptied.
    QCOMPARE(e.Param4, std::string());
    rest.Param4 = before.Param4;
    QVERIFY(rest == before);

    // The editor cancelled: the texts stay byte for byte.
    const vx::TEvent now = e;
    QVERIFY(RunEditor(env.ctx, e, [&](SensorForm& f) {
      WhenShown<MailTextForm>([](MailTextForm& m) {
        m.findChild<QLineEdit*>(u"Edit1"_s)->setText(u"verworfen"_s);
        Click(&m, "Button1");
      });
      Click(&f, "Button3");
      Click(&f, "Button2");
    }));
    QVERIFY(e == now);
  }

  // "Test" runs the sensor with the values in the dialog inside the installation's service
  // program; the record is not touched.
  void testInTheServiceProgram_data() {
    QTest::addColumn<QByteArray>("befehl");
    QTest::addColumn<QString>("p1");
    QTest::addColumn<QString>("p2");
    QTest::addColumn<bool>("invert");
    QTest::addColumn<QString>("message");
    // The system temp directory exists, so the directory check passes.
    const QString existing = QDir::tempPath();
    QTest::newRow("directory exists")
        << QByteArray("CheckDirectory") << existing << "" << false << kOk;
    QTest::newRow("directory missing") << QByteArray("CheckDirectory") << "/nicht/da/vx-test"
                                       << "" << false << kAusgeloest;
    QTest::newRow("directory exists, inverted")
        << QByteArray("CheckDirectory") << existing << "" << true << kAusgeloest;
    // The output is quoted after "Wert=" exactly as printed, with line breaks and inner quotes
    // unescaped. "*zwei*" matches it as a wildcard pattern.
    QTest::newRow("command output")
        << QByteArray("CheckCommand") << R"(printf 'eins\nzwei "x" \047y\047 \\ ?3F\n')"
        << "*zwei*" << false << kOk + "\nWert=\"eins\nzwei \"x\" 'y' \\ ?3F\n\"";
    QTest::newRow("command output, no match")
        << QByteArray("CheckCommand") << "echo hallo"
        << "*welt*" << false << kAusgeloest + "\nWert=\"hallo\n\"";
  }
  void testInTheServiceProgram() {
    QFETCH(QByteArray, befehl);
    QFETCH(QString, p1);
    QFETCH(QString, p2);
    QFETCH(bool, invert);
    QFETCH(QString, message);
    Env env;
    // The real service program is copied into the installation, so Test runs the sensor there.
    env.InstallServiceProgram();
    // The stored parameters differ from what is typed, so the outcome shows the dialog values were
    // used and the record was left alone.
    const vx::TEvent before = Record(befehl.constData(), "/gespeichert", "gespeichert");
    vx::TEvent e = before;
    QVERIFY(!RunEditor(env.ctx, e, [&](SensorForm& f) {
      Edit(f, 1)->setText(p1);
      Edit(f, 2)->setText(p2);
      Find<QCheckBox>(&f, "CheckBox1")->setChecked(invert);
      Click(&f, "Button4");
      Click(&f, "Button1");
    }));
    QCOMPARE(Messages::Shown(), QStringList{message});
    QVERIFY(e == before);
    // After a finished exchange, no value remains in the shared key.
    QCOMPARE(env.ExchangeValues(), QStringList());
  }

  // The hand-off's failure texts as they come, and the dialog stays usable.
  void testWithoutAServiceProgram_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << ""
                             << "Dienst nicht auffindbar.";
    QTest::newRow("not executable") << "0644"
                                    << "unbekannter Fehler";
  }
  void testWithoutAServiceProgram() {
    QFETCH(QString, program);
    QFETCH(QString, message);
    Env env;
    if (!program.isEmpty()) {
      env.InstallServiceProgram();
      // 0644 removes the execute bits, so the program is found but cannot run.
      QCOMPARE(::chmod(env.Path("VigilantixExe").c_str(), 0644), 0);
    }
    vx::TEvent e = Record("CheckDirectory", "/");
    // A failed Test leaves the dialog open, and a later Übernehmen still stores the value typed
    // afterwards.
    QVERIFY(RunEditor(env.ctx, e, [&](SensorForm& f) {
      Click(&f, "Button4");
      Edit(f, 1)->setText(u"/danach"_s);
      Click(&f, "Button2");
    }));
    QCOMPARE(Messages::Shown(), QStringList{message});
    QCOMPARE(e.Param1, std::string("/danach"));
  }

  void tabOrderAndHelp() {
    Env env;
    int helped = 0;
    // Counts help requests instead of opening help.
    env.ctx.show_help = [&helped] { ++helped; };
    vx::TEvent e = Record("CheckDriveSpace", "C:\\", "", "", "22:00:00");
    QStringList chain;
    QVERIFY(!RunEditor(env.ctx, e, [&](SensorForm& f) {
      // Tab steps through the picker's hours, minutes and seconds before it leaves it.
      chain = vx::client::test::TabChain(Find<QPushButton>(&f, "Button19"), 12);
      // std::unique removes consecutive duplicates, so the picker's stops on hours, minutes and
      // seconds become one entry.
      chain.erase(std::unique(chain.begin(), chain.end()), chain.end());
      QTest::keyClick(Edit(f, 2), Qt::Key_F1);
      Click(&f, "Button1");
    }));
    // Row 1 of the drive type is a list. Edit1 and the hidden pickers are not in the chain, which
    // wraps back to Button19.
    QCOMPARE(chain, QStringList({"ComboBoxParam1", "EditParam2", "CheckBox1", "CheckBox2",
                                 "DateTimePicker1", "Button3", "Button4", "Button2", "Button1",
                                 "Button19"}));
    // F1 in a field asks for help exactly once.
    QCOMPARE(helped, 1);
  }

  // Under a real X server: VX_SCREENSHOT_DIR (and VX_SCREENSHOT_STYLE) ask for pictures.
  void screenshots() {
    const QString dir = vx::client::test::ScreenshotDir();
    if (dir.isEmpty()) QSKIP("no VX_SCREENSHOT_DIR");
    const QString look =
        qEnvironmentVariable("VX_SCREENSHOT_STYLE", QString::fromLatin1(kDefaultStyle));
    // ApplyStyle returns false for a look it cannot apply, and the test fails there.
    QVERIFY(ApplyStyle(*qApp, look));
    const struct {
      const char* name;
      vx::TEvent event;
    } shots[] = {
        {"ping", Record("CheckPing", "server1.site.test", "500")},
        {"drive", Record("CheckDriveSpace", "D:\\", "2048", "", "22:00:00")},
        {"relais", Record("CheckRelaisHub", "relaishub.site.test", "1:3=1", "Ja")},
        {"command", Record("CheckCommand", "/usr/local/bin/lastpruefung --warnung 5,4,3", "*OK*")},
        {"leer", Record("[leer]")},
    };
    for (const auto& shot : shots) {
      // A window of its own for each picture: one shown again is not always framed again.
      Env env;
      vx::TEvent e = shot.event;
      QVERIFY(!RunEditor(env.ctx, e, [&](SensorForm& f) {
        const QString base = u"sensor-%1-%2"_s.arg(QString::fromLatin1(shot.name), look);
        vx::client::test::Screenshot(f, base);
        if (std::string_view(shot.name) == "relais") {
          const QSize size = f.size();
          // A wider picture of the port dialog, then the old size is restored before closing.
          f.resize(size.width() + 250, size.height() + 100);
          vx::client::test::Screenshot(f, base + u"-wide"_s);
          f.resize(size);
        }
        Click(&f, "Button1");
      }));
    }
    // Puts the application back to the system style after the pictures.
    ApplyStyle(*qApp, QString::fromLatin1(kSystemStyle));
  }
};

// The dialogs need widgets, so the full QApplication main is used.
QTEST_MAIN(SensorDialogTest)
#include "sensordialog_test.moc"
