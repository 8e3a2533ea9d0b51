// The sensor type picker (TForm6): the catalogue in its order, the preselection, the
// description of the selected type, and which ways out change the keyword.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "client/catalogue/sensoren.h"
#include "client/sensordialog/sensortypeform.h"
#include "client/sensordialog/sensortypepicker.h"
#include "client/styles/styles.h"
#include "client/ui/windowset.h"
#include "mainwindow_env.h"
#include "screenshot.h"

using namespace vx::client;

namespace {

// Looks up a descendant by object name and ends the whole run with qFatal when it is missing, so a
// renamed control fails loudly rather than through a null pointer.
template <class T>
T* Child(QWidget* w, const char* name) {
  T* c = w->findChild<T*>(QString::fromLatin1(name));
  if (c == nullptr) qFatal("no control %s", name);
  return c;
}

// Failures found inside the timer callback, where QVERIFY would only return from the lambda;
// cleanup turns them into a failure of the running test.
QStringList g_problems;

// Runs ChooseSensorType; `while_open` acts on the shown picker and must close it.
bool RunPicker(ClientContext& ctx, QString& befehl,
               const std::function<void(SensorTypeForm&)>& while_open) {
  bool ran = false;
  // The zero timer fires from inside the event loop that ChooseSensorType runs while the picker is
  // modal, so the callback meets the shown form.
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<SensorTypeForm*>(QApplication::activeModalWidget());
    if (form == nullptr) {
      g_problems << QStringLiteral("the picker is not the modal window");
      return;
    }
    ran = true;
    // Keys go to the active window only.
    if (!QTest::qWaitForWindowActive(form))
      g_problems << QStringLiteral("the picker is not active");
    while_open(*form);
    // Rejecting a picker left open lets ChooseSensorType return, so the test reports the problem
    // instead of hanging.
    if (form->isVisible()) {
      g_problems << QStringLiteral("the picker stayed open");
      form->reject();
    }
  });
  // Returns true only when the keyword was replaced, as waysOut checks.
  const bool changed = ChooseSensorType(ctx, befehl);
  if (!ran) g_problems << QStringLiteral("the picker was never shown");
  return changed;
}

QListWidget* List(SensorTypeForm& f) {
  return Child<QListWidget>(&f, "ListBox1");
}

// A real mouse click on the row's centre, so selection and description change as they would for a
// user.
void ClickRow(SensorTypeForm& f, int row) {
  QListWidget* list = List(f);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(row)).center());
}

}  // namespace

class SensorTypePickerTest : public QObject {
  Q_OBJECT
 private slots:
  // init and cleanup run around each test function and each data row, so problems never leak from
  // one row to the next.
  void init() { g_problems.clear(); }
  void cleanup() { QVERIFY2(g_problems.isEmpty(), qPrintable(g_problems.join(u' '))); }

  void controlsAsLaidOut() {
    ClientContext ctx;
    SensorTypeForm& f = Window<SensorTypeForm>(ctx);
    QCOMPARE(f.windowTitle(), QStringLiteral("Sensortyp auswählen"));
    QStringList names;
    // The entries must follow SensorListe's order, since preselection rows are used as indexes
    // into SensorListe below.
    for (int i = 0; i < List(f)->count(); ++i) names << List(f)->item(i)->text();
    QCOMPARE(names, QStringList({"Ping", "TCP-Verbindungstest", "Kapazität Laufwerk (frei)",
                                 "Dienst gestartet?", "Verzeichnis erreichbar?", "Registrywert",
                                 "RAM Belegung (Prozent)", "CMD Prüfung", "USB-Board"}));
    QCOMPARE(Child<QGroupBox>(&f, "GroupBox1")->title(), QStringLiteral("Beschreibung"));
    auto* label = Child<QLabel>(&f, "Label1");
    QVERIFY(label->font().italic());
    QVERIFY(label->wordWrap());
    QCOMPARE(Child<QPushButton>(&f, "Button1")->text(), QStringLiteral("OK"));
    QVERIFY(Child<QPushButton>(&f, "Button1")->isDefault());
    QCOMPARE(Child<QPushButton>(&f, "Button2")->text(), QStringLiteral("Abbruch"));
    QCOMPARE(&Window<SensorTypeForm>(ctx), &f);  // one picker per run
  }

  // The entry of the current keyword, or the first for one the catalogue does not know, with
  // its description; a click on another entry shows that one's.
  void preselectionAndDescription_data() {
    QTest::addColumn<QString>("befehl");
    QTest::addColumn<int>("row");
    QTest::newRow("ping") << "CheckPing" << 0;
    QTest::newRow("command") << "CheckCommand" << 7;
    QTest::newRow("relais") << "CheckRelaisHub" << 8;
    QTest::newRow("leer") << "[leer]" << 0;
    QTest::newRow("other case") << "checkcommand" << 0;
  }
  void preselectionAndDescription() {
    QFETCH(QString, befehl);
    QFETCH(int, row);
    ClientContext ctx;
    // A picker that was left on another entry before.
    QString first = QStringLiteral("CheckService");
    // Because Window returns the same form for a context, this first run shows that the second
    // run's selection comes from its keyword and not from row 5 left here.
    QVERIFY(!RunPicker(ctx, first, [](SensorTypeForm& f) {
      ClickRow(f, 5);
      f.reject();
    }));
    int selected = -1;
    QString shown;
    QString after_click;
    QString keyword = befehl;
    QVERIFY(!RunPicker(ctx, keyword, [&](SensorTypeForm& f) {
      selected = List(f)->currentRow();
      shown = Child<QLabel>(&f, "Label1")->text();
      ClickRow(f, 4);
      after_click = Child<QLabel>(&f, "Label1")->text();
      // Abbruch after the click on row 4 must leave the keyword as it was.
      QTest::mouseClick(Child<QPushButton>(&f, "Button2"), Qt::LeftButton);
    }));
    QCOMPARE(selected, row);
    QCOMPARE(shown, SensorListe()[static_cast<size_t>(row)].Beschreibung);
    QCOMPARE(after_click, SensorListe()[4].Beschreibung);
    QCOMPARE(keyword, befehl);
    QCOMPARE(List(Window<SensorTypeForm>(ctx))->count(), 9);  // filled once
  }

  // Which ways out replace the keyword: only accepting on another type.
  void waysOut_data() {
    QTest::addColumn<QString>("befehl");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("result");
    QTest::newRow("OK on another") << "CheckPing"
                                   << "ok" << 4 << true << "CheckDirectory";
    QTest::newRow("OK on the same") << "CheckPing"
                                    << "ok" << 0 << false << "CheckPing";
    QTest::newRow("OK from leer") << "[leer]"
                                  << "ok" << 0 << true << "CheckPing";
    QTest::newRow("double click") << "CheckPing"
                                  << "double" << 8 << true << "CheckRelaisHub";
    QTest::newRow("double click same") << "CheckRelaisHub"
                                       << "double" << 8 << false << "CheckRelaisHub";
    QTest::newRow("Enter") << "CheckPing"
                           << "enter" << 2 << true << "CheckDriveSpace";
    QTest::newRow("Abbruch") << "CheckPing"
                             << "abbruch" << 4 << false << "CheckPing";
    QTest::newRow("Escape") << "CheckPing"
                            << "escape" << 4 << false << "CheckPing";
    QTest::newRow("close box") << "CheckPing"
                               << "close" << 4 << false << "CheckPing";
  }
  void waysOut() {
    QFETCH(QString, befehl);
    QFETCH(QString, action);
    QFETCH(int, row);
    QFETCH(bool, changed);
    QFETCH(QString, result);
    ClientContext ctx;
    QString keyword = befehl;
    const bool r = RunPicker(ctx, keyword, [&](SensorTypeForm& f) {
      QListWidget* list = List(f);
      // Every way out starts after a click on the row, so the cancelling ones have a changed
      // selection to discard.
      ClickRow(f, row);
      if (action == u"ok") {
        QTest::mouseClick(Child<QPushButton>(&f, "Button1"), Qt::LeftButton);
      } else if (action == u"double") {
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                           list->visualItemRect(list->item(row)).center());
      } else if (action == u"enter") {
        // Return is sent to the list, not to the OK button.
        QTest::keyClick(list, Qt::Key_Return);
      } else if (action == u"abbruch") {
        QTest::mouseClick(Child<QPushButton>(&f, "Button2"), Qt::LeftButton);
      } else if (action == u"escape") {
        QTest::keyClick(list, Qt::Key_Escape);
      } else {
        // The close box path, through close() rather than a button.
        f.close();
      }
    });
    QCOMPARE(r, changed);
    QCOMPARE(keyword, result);
  }

  void helpKey() {
    ClientContext ctx;
    int helped = 0;
    // show_help is counted to prove F1 calls it exactly once.
    ctx.show_help = [&helped] { ++helped; };
    QString keyword = QStringLiteral("CheckPing");
    QVERIFY(!RunPicker(ctx, keyword, [](SensorTypeForm& f) {
      QTest::keyClick(List(f), Qt::Key_F1);
      f.reject();
    }));
    QCOMPARE(helped, 1);
  }

  void tabOrder() {
    ClientContext ctx;
    QString keyword = QStringLiteral("CheckPing");
    QStringList chain;
    QVERIFY(!RunPicker(ctx, keyword, [&](SensorTypeForm& f) {
      // The expected chain from the list is OK, then Abbruch, then the list again.
      chain = vx::client::test::TabChain(List(f), 3);
      f.reject();
    }));
    QCOMPARE(chain, QStringList({"Button1", "Button2", "ListBox1"}));
  }

  // Under a real X server: VX_SCREENSHOT_DIR (and VX_SCREENSHOT_STYLE) ask for a picture.
  void screenshot() {
    const QString dir = vx::client::test::ScreenshotDir();
    // Without the directory the test is skipped, not failed, so ordinary runs need no display of
    // their own.
    if (dir.isEmpty()) QSKIP("no VX_SCREENSHOT_DIR");
    const QString look =
        qEnvironmentVariable("VX_SCREENSHOT_STYLE", QString::fromLatin1(kDefaultStyle));
    QVERIFY(ApplyStyle(*qApp, look));
    ClientContext ctx;
    QString keyword = QStringLiteral("CheckCommand");
    QVERIFY(!RunPicker(ctx, keyword, [&](SensorTypeForm& f) {
      QVERIFY(QTest::qWaitForWindowActive(&f));
      vx::client::test::Screenshot(f, QStringLiteral("typepicker-") + look);
      // A second picture of the form enlarged by 200 by 100 pixels shows how the layout stretches.
      f.resize(f.width() + 200, f.height() + 100);
      vx::client::test::Screenshot(f,
                                   QStringLiteral("typepicker-") + look + QStringLiteral("-wide"));
      f.reject();
    }));
    // Puts back the system style so the application is not left in the screenshot style.
    ApplyStyle(*qApp, QString::fromLatin1(kSystemStyle));
  }
};

// Creates a full QApplication, which the widget tests need.
QTEST_MAIN(SensorTypePickerTest)
#include "sensortypepicker_test.moc"
