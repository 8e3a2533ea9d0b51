// The mail text editor (TForm7) and the placeholder window (TForm16), driven as a user would:
// open, edit, accept or cancel, and the ";" round trips of the stored texts.
#include <QApplication>
#include <QButtonGroup>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "client/catalogue/sensoren.h"
#include "client/context/context.h"
#include "client/mailtexts/mailtexteditor.h"
#include "client/mailtexts/mailtextform.h"
#include "client/mailtexts/platzhalterform.h"
#include "client/styles/styles.h"
#include "client/ui/windowset.h"
#include "modal.h"
#include "screenshot.h"

using namespace vx::client;

// Lets std::function values go into QTest data columns, as cancelLeavesTexts_data needs.
Q_DECLARE_METATYPE(std::function<void(QWidget*)>)

namespace {

// Finds a child by type and object name; a missing control stops the whole run with qFatal,
// because the callers use the pointer right away.
template <typename T>
T* Child(QWidget* w, const char* name) {
  T* c = w->findChild<T*>(QString::fromLatin1(name));
  if (c == nullptr) qFatal("no control %s", name);
  return c;
}

QPushButton* Button(QWidget* w, const char* name) {
  return Child<QPushButton>(w, name);
}

// Runs `while_open` on the modal dialog once it is up and active; a dialog the step leaves
// open is closed and fails the test (see modal.h).
void WhenModal(const std::function<void(QWidget*)>& while_open) {
  vx::client::test::WhenModal<QDialog>([while_open](QDialog& d) { while_open(&d); });
}

// Sample texts: one body with a single ";" and no trailing one, one with ";;" and a trailing ";"
// that already reads back unchanged, and one empty body.
TMailTexte Beispiel() {
  TMailTexte t;
  t.FehlerText_Kurz = QStringLiteral("Fehler %SENSORNAME%");
  t.FehlerText_Lang = QStringLiteral("first;second");
  t.WiederGutText_Kurz = QStringLiteral("OK %SENSORNAME%");
  t.WiederGutText_Lang = QStringLiteral("wieder;;gut;");
  t.WiederholungText_Kurz = QStringLiteral("Noch immer");
  t.WiederholungText_Lang = QString();
  return t;
}

// The catalogue's texts as the editor stores them after "Standardtexte laden": the subjects
// as they are, each body with the line break after its last line.
TMailTexte StoredDefaults(const QString& befehl) {
  // Mirrors what accepting does to the catalogue texts: one ";" is appended to each non-empty
  // body, subjects stay as they are, and an empty body stays empty.
  TMailTexte t = GetSensorTexte(befehl);
  for (QString* lang : {&t.FehlerText_Lang, &t.WiederGutText_Lang, &t.WiederholungText_Lang}) {
    if (!lang->isEmpty()) *lang += QLatin1Char(';');
  }
  return t;
}

// Expected lines of the placeholder window after its text is split at LF; the empty string stands
// for the blank line before the final note.
const QStringList kPlatzhalterZeilen = {
    "%STATUSURL%          = URL zum WebServer",
    "%BEFEHL%             = Grundbefehl",
    "%PARAM1%             = Parameter 1 f\u00fcr Befehl",
    "%PARAM2%             = Parameter 2 f\u00fcr Befehl",
    "%PARAM3%             = Parameter 3 f\u00fcr Befehl",
    "%PARAM4%             = Parameter 4 f\u00fcr Befehl",
    "%STANDORTNAME%       = Standortname",
    "%SENSORNAME%         = Sensorname",
    "%AUSFALLTRIGGER.MIN% = Zeit in Minuten die der Sensor ",
    "                       ausfallen darf bis zu Ausl\u00f6sung",
    "%HOSTNAME%           = Hostname des Servers",
    "%HOSTIP%             = Host-IP des Servers",
    "%WERT1%              = Sensorr\u00fcckgabewert (bei Ping ist das ",
    "                       (z.B. \"100ms\")",
    "%AUSFALLZEIT.MIN%    = aktuelle Zeitspanne die der Sensor ",
    "                       ausgel\u00f6st ist",
    "",
    "Gro\u00df- und Kleinschreibung ist dabei zu beachten.",
};

// Remembers whether a window was last told it is blocked by a modal one.
class BlockWatch : public QObject {
 public:
  bool blocked = false;
  // The filter only observes: returning false lets the window still get both events, and each
  // event overwrites the flag, so it holds the latest state.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::WindowBlocked || e->type() == QEvent::WindowUnblocked) {
      blocked = e->type() == QEvent::WindowBlocked;
    }
    return false;
  }
};

}  // namespace

class MailTextsTest : public QObject {
  Q_OBJECT
 private:
  // A new context for each test function, so every test starts from fresh windows; help_calls_
  // counts calls of the context's help hook.
  std::unique_ptr<ClientContext> ctx_;
  int help_calls_ = 0;

 private slots:
  void init() {
    // Reset before each test and checked in cleanup, so a step that never ran fails the test that
    // scheduled it.
    vx::client::test::Watch().all_ran = true;
    help_calls_ = 0;
    ctx_ = std::make_unique<ClientContext>();
    ctx_->show_help = [this] { ++help_calls_; };
  }

  void cleanup() {
    QVERIFY2(vx::client::test::Watch().all_ran, "a dialog step missed its window or left it open");
    ctx_.reset();  // takes its windows along
  }

  void editorAsLaidOut() {
    auto& dlg = Window<MailTextForm>(*ctx_);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Mailtexte"));
    QStringList tabs;
    for (const char* n : {"Tab1", "Tab2", "Tab3"}) {
      // The tabs are flat push buttons; switching pages with them is checked in
      // typedTextsLandInTheirFields.
      QVERIFY(Button(&dlg, n)->isFlat());
      tabs << Button(&dlg, n)->text();
    }
    QCOMPARE(tabs, QStringList({"Fehlertexte", "Erledigttexte", "Wiederholungstexte"}));
    QCOMPARE(Button(&dlg, "Button2")->text(), QStringLiteral("Übernehmen"));
    QCOMPARE(Button(&dlg, "Button1")->text(), QStringLiteral("Abbruch"));
    QCOMPARE(Button(&dlg, "Button4")->text(), QStringLiteral("Platzhalter"));
    QCOMPARE(Button(&dlg, "Button3")->text(), QStringLiteral("Standardtexte laden"));
    QVERIFY(Button(&dlg, "Button2")->isDefault());
    for (int i = 1; i <= 3; ++i) {
      const QByteArray nr = QByteArray::number(i);
      auto* kurz = Child<QLineEdit>(&dlg, "Edit" + nr);
      auto* lang = Child<QPlainTextEdit>(&dlg, "Memo" + nr);
      // Each tab has a label pair: tab i uses Label(2i-1) for the subject and Label(2i) for the
      // body, e.g. tab 2 uses Label3 and Label4.
      auto* kurz_label = Child<QLabel>(&dlg, "Label" + QByteArray::number(2 * i - 1));
      auto* lang_label = Child<QLabel>(&dlg, "Label" + QByteArray::number(2 * i));
      QCOMPARE(kurz_label->text(), QStringLiteral("Kurztext (Mail-Betreff)"));
      QCOMPARE(kurz_label->buddy(), kurz);
      QCOMPARE(lang_label->text(), QStringLiteral("Langtext (Mail-Body)"));
      QCOMPARE(lang_label->buddy(), lang);
      QCOMPARE(lang->font().pixelSize(), 13);
      QVERIFY(!QFontInfo(lang->font()).fixedPitch());
      QCOMPARE(lang->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }
    // Resizable, and the body grows with the window, the subject only in width.
    dlg.show();
    // Lets the layout run so the sizes measured next are the laid-out ones.
    QApplication::processEvents();
    auto* memo = Child<QPlainTextEdit>(&dlg, "Memo1");
    auto* edit = Child<QLineEdit>(&dlg, "Edit1");
    const QSize memo_before = memo->size();
    const QSize edit_before = edit->size();
    dlg.resize(dlg.width() + 200, dlg.height() + 150);
    QApplication::processEvents();
    // All extra height goes to the body and none to the subject, while both gain the full 200 in
    // width.
    QCOMPARE(memo->size(), memo_before + QSize(200, 150));
    QCOMPARE(edit->size(), edit_before + QSize(200, 0));
    dlg.hide();
  }

  // The stored ";" opens as line breaks; accepting unchanged gives the trailing ";" once, and
  // a second opening changes nothing more. ";;" stays in a mail text.
  void roundTripSettles() {
    TMailTexte t = Beispiel();
    QString shown_body;
    QString shown_recovery;
    // The values are captured inside the step and checked after EditMailTexte returns, so a failed
    // compare does not leave the modal dialog open.
    WhenModal([&](QWidget* dlg) {
      shown_body = Child<QPlainTextEdit>(dlg, "Memo1")->toPlainText();
      shown_recovery = Child<QPlainTextEdit>(dlg, "Memo2")->toPlainText();
      Button(dlg, "Button2")->click();
    });
    QVERIFY(EditMailTexte(*ctx_, QStringLiteral("CheckPing"), t));
    // The widget reports LF where the stored ";" stood.
    QCOMPARE(shown_body, QStringLiteral("first\nsecond"));
    // "wieder;;gut;" shows its empty line and trailing break and stores back unchanged, which is
    // why only FehlerText_Lang differs in expected.
    QCOMPARE(shown_recovery, QStringLiteral("wieder\n\ngut\n"));
    TMailTexte expected = Beispiel();
    expected.FehlerText_Lang = QStringLiteral("first;second;");
    QCOMPARE(t, expected);

    // Second opening with the settled texts: accepting again must leave every field as after the
    // first.
    WhenModal([](QWidget* dlg) { Button(dlg, "Button2")->click(); });
    QVERIFY(EditMailTexte(*ctx_, QStringLiteral("CheckPing"), t));
    QCOMPARE(t, expected);
  }

  // Typing on each tab lands in the right text; an empty line becomes ";;", a ";" typed into
  // a subject stays a ";".
  void typedTextsLandInTheirFields() {
    TMailTexte t;
    WhenModal([](QWidget* dlg) {
      // The tab buttons drive a QStackedWidget; clicking Tab2 shows page 1 and leaves only that
      // button checked.
      auto* stack = Child<QStackedWidget>(dlg, "PageControl1");
      QTest::mouseClick(Button(dlg, "Tab2"), Qt::LeftButton);
      QCOMPARE(stack->currentIndex(), 1);
      QVERIFY(Button(dlg, "Tab2")->isChecked());
      QVERIFY(!Button(dlg, "Tab1")->isChecked());
      QTest::keyClicks(Child<QLineEdit>(dlg, "Edit2"), QStringLiteral("wieder;da"));
      auto* memo = Child<QPlainTextEdit>(dlg, "Memo2");
      QTest::keyClicks(memo, QStringLiteral("eins"));
      // Two Returns put an empty line between "eins" and "zwei", which stores as ";;".
      QTest::keyClick(memo, Qt::Key_Return);
      QTest::keyClick(memo, Qt::Key_Return);
      QTest::keyClicks(memo, QStringLiteral("zwei"));
      QTest::mouseClick(Button(dlg, "Tab3"), Qt::LeftButton);
      QCOMPARE(stack->currentIndex(), 2);
      QTest::keyClicks(Child<QPlainTextEdit>(dlg, "Memo3"), QStringLiteral("<b>x</b>"));
      // Enter in a subject presses Übernehmen.
      QTest::keyClick(Child<QLineEdit>(dlg, "Edit3"), Qt::Key_Return);
    });
    QVERIFY(EditMailTexte(*ctx_, QStringLiteral("CheckPing"), t));
    // The input is an empty TMailTexte, so only the three typed fields may differ; the untyped
    // body of tab 3 gets nothing but its trailing ";".
    TMailTexte expected;
    expected.WiederGutText_Kurz = QStringLiteral("wieder;da");
    expected.WiederGutText_Lang = QStringLiteral("eins;;zwei;");
    expected.WiederholungText_Lang = QStringLiteral("<b>x</b>;");
    QCOMPARE(t, expected);

    // The next opening starts on the first tab again, with what it is given.
    int tab = -1;
    QString subject;
    WhenModal([&](QWidget* dlg) {
      tab = Child<QStackedWidget>(dlg, "PageControl1")->currentIndex();
      subject = Child<QLineEdit>(dlg, "Edit2")->text();
      Button(dlg, "Button1")->click();
    });
    // Cancelling returns false and leaves t as accepted above.
    QVERIFY(!EditMailTexte(*ctx_, QStringLiteral("CheckPing"), t));
    QCOMPARE(tab, 0);
    // The subject "wieder;da" opens with its ";" shown as CR LF in the one-line field, which
    // GespeicherteForm would turn back into ";".
    QCOMPARE(subject, QStringLiteral("wieder\r\nda"));
  }

  // Each row is one way of closing without accepting; the last row loads the defaults into the
  // fields first and still expects nothing to be written back.
  void cancelLeavesTexts_data() {
    QTest::addColumn<std::function<void(QWidget*)>>("close");
    QTest::newRow("Abbruch") << std::function<void(QWidget*)>(
        [](QWidget* dlg) { QTest::mouseClick(Button(dlg, "Button1"), Qt::LeftButton); });
    QTest::newRow("Escape") << std::function<void(QWidget*)>(
        [](QWidget* dlg) { QTest::keyClick(Child<QLineEdit>(dlg, "Edit1"), Qt::Key_Escape); });
    QTest::newRow("frame") << std::function<void(QWidget*)>([](QWidget* dlg) { dlg->close(); });
    QTest::newRow("Standardtexte then Abbruch") << std::function<void(QWidget*)>([](QWidget* dlg) {
      Button(dlg, "Button3")->click();
      QCOMPARE(Child<QLineEdit>(dlg, "Edit1")->text(),
               GetSensorTexte(QStringLiteral("CheckPing")).FehlerText_Kurz);
      Button(dlg, "Button1")->click();
    });
  }
  void cancelLeavesTexts() {
    QFETCH(std::function<void(QWidget*)>, close);
    TMailTexte t = Beispiel();
    WhenModal([&](QWidget* dlg) {
      // Changes on the first and third tab before closing, so any write-back would show in the
      // compare.
      Child<QLineEdit>(dlg, "Edit1")->setText(QStringLiteral("geändert"));
      Child<QPlainTextEdit>(dlg, "Memo3")->setPlainText(QStringLiteral("neu"));
      close(dlg);
    });
    QVERIFY(!EditMailTexte(*ctx_, QStringLiteral("CheckPing"), t));
    QCOMPARE(t, Beispiel());
  }

  void standardTexts_data() {
    QTest::addColumn<QString>("befehl");
    QTest::newRow("CheckPing") << "CheckPing";
    QTest::newRow("CheckDirectory") << "CheckDirectory";
    // For "[leer]" the check for a non-empty error body is skipped; the accepted texts must still
    // equal what StoredDefaults derives from the catalogue for the same command.
    QTest::newRow("unknown empties all") << "[leer]";
  }
  void standardTexts() {
    QFETCH(QString, befehl);
    TMailTexte t = Beispiel();
    WhenModal([](QWidget* dlg) {
      Button(dlg, "Button3")->click();
      Button(dlg, "Button2")->click();
    });
    QVERIFY(EditMailTexte(*ctx_, befehl, t));
    QCOMPARE(t, StoredDefaults(befehl));
    if (befehl != QLatin1String("[leer]")) QVERIFY(!t.FehlerText_Lang.isEmpty());
  }

  void tabOrderIsVisual() {
    auto& dlg = Window<MailTextForm>(*ctx_);
    QStringList order;
    QWidget* w = Button(&dlg, "Tab1");
    // Thirteen stops: three tabs, three subject and body pairs, four buttons; widgets without
    // focus and Qt's internal children, whose names start with "qt_", are skipped.
    for (int i = 0; i < 13; ++i) {
      order << w->objectName();
      do {
        w = w->nextInFocusChain();
      } while (w->focusPolicy() == Qt::NoFocus || w->objectName().startsWith("qt_"));
    }
    QCOMPARE(order, QStringList({"Tab1", "Tab2", "Tab3", "Edit1", "Memo1", "Edit2", "Memo2",
                                 "Edit3", "Memo3", "Button2", "Button1", "Button4", "Button3"}));
  }

  void helpKeyInEditor() {
    TMailTexte t;
    WhenModal([this](QWidget* dlg) {
      // Key events reach the dialog only when it is the active window, so activation is awaited
      // before F1.
      dlg->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(dlg));
      QTest::keyClick(Child<QPlainTextEdit>(dlg, "Memo1"), Qt::Key_F1);
      QCOMPARE(help_calls_, 1);
      Button(dlg, "Button1")->click();
    });
    QVERIFY(!EditMailTexte(*ctx_, QStringLiteral("CheckPing"), t));
    // Checked again after the dialog closes, so F1 must have called the hook exactly once.
    QCOMPARE(help_calls_, 1);
  }
  void placeholderWindow() {
    ShowPlatzhalter(*ctx_);
    auto& win = Window<PlatzhalterForm>(*ctx_);
    QVERIFY(QTest::qWaitForWindowExposed(&win));
    QCOMPARE(win.windowTitle(), QStringLiteral("Platzhalter"));
    QVERIFY(win.isVisible());
    QVERIFY(!win.isModal());
    QCOMPARE(win.windowType(), Qt::Tool);
    auto* memo = Child<QPlainTextEdit>(&win, "Memo1");
    QVERIFY(memo->isReadOnly());
    QCOMPARE(memo->toPlainText().split(QLatin1Char('\n')), kPlatzhalterZeilen);
    QCOMPARE(memo->font().family(), QStringLiteral("Courier"));
    QVERIFY(QFontInfo(memo->font()).fixedPitch());
    // Every line is visible whole at the first size.
    QCOMPARE(memo->horizontalScrollBar()->maximum(), 0);
    QCOMPARE(memo->verticalScrollBar()->maximum(), 0);
    // Centred on the screen. It is placed before a window manager adds its frame, which may
    // then shift it by up to the frame's height (none on the offscreen platform).
    const QPoint mitte = win.screen()->availableGeometry().center();
    const int rahmen = win.frameGeometry().height() - win.geometry().height();
    const int ab = (win.frameGeometry().center() - mitte).manhattanLength();
    // The distance is the Manhattan length, e.g. 3 across and 1 down gives 4, and 4 pixels are
    // allowed for rounding plus the frame height.
    QVERIFY2(ab <= 4 + rahmen, qPrintable(QString::number(ab)));
    // Resizable, the text field with it.
    const QSize vorher = memo->size();
    win.resize(win.width() + 120, win.height() + 80);
    QApplication::processEvents();
    QCOMPARE(memo->size(), vorher + QSize(120, 80));
    win.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&win));
    QTest::keyClick(memo, Qt::Key_F1);
    QCOMPARE(help_calls_, 1);
    // Showing it again while it is open keeps the one window.
    ShowPlatzhalter(*ctx_);
    QCOMPARE(&Window<PlatzhalterForm>(*ctx_), &win);
    QVERIFY(win.isVisible());
  }

  // Opened from the running editor, the window is not blocked by it and stays open after the
  // editor has been closed.
  void placeholderBesideEditor() {
    // The filter is installed before the editor runs, so it sees the block state the editor's
    // opening sets.
    BlockWatch watch;
    Window<PlatzhalterForm>(*ctx_).installEventFilter(&watch);
    TMailTexte t;
    bool visible_while_open = false;
    // Each flag starts opposite to its expected value, so a step that never runs cannot pass.
    bool blocked_while_open = true;
    bool modal_is_editor = false;
    WhenModal([&](QWidget* dlg) {
      Button(dlg, "Button4")->click();
      QApplication::processEvents();
      visible_while_open = Window<PlatzhalterForm>(*ctx_).isVisible();
      blocked_while_open = watch.blocked;
      // Confirms the editor is still the active modal widget while the flags are read, so the
      // unblocked state is not due to the editor having closed.
      modal_is_editor = QApplication::activeModalWidget() == dlg;
      Button(dlg, "Button1")->click();
    });
    QVERIFY(!EditMailTexte(*ctx_, QStringLiteral("CheckPing"), t));
    QVERIFY(visible_while_open);
    QVERIFY(modal_is_editor);
    QVERIFY(!blocked_while_open);
    QVERIFY(Window<PlatzhalterForm>(*ctx_).isVisible());

    // Open already when the editor runs again: still not blocked.
    visible_while_open = false;
    blocked_while_open = true;
    WhenModal([&](QWidget* dlg) {
      // Lets any WindowBlocked event sent as the editor opens be delivered before the flag is
      // read.
      QApplication::processEvents();
      visible_while_open = Window<PlatzhalterForm>(*ctx_).isVisible();
      blocked_while_open = watch.blocked;
      Button(dlg, "Button1")->click();
    });
    QVERIFY(!EditMailTexte(*ctx_, QStringLiteral("CheckPing"), t));
    QVERIFY(visible_while_open);
    QVERIFY(!blocked_while_open);
  }
  // The editor (first and second tab, then enlarged) and the placeholder window render whole
  // in the default look or the one VX_SCREENSHOT_STYLE names.
  void windowsRender() {
    // Switches to the screenshot look for the pictures; the system look is restored at the end so
    // later tests are not affected.
    QVERIFY(ApplyStyle(*qApp, vx::test::ScreenshotStyle(QString::fromLatin1(kDefaultStyle))));
    TMailTexte t = GetSensorTexte(QStringLiteral("CheckPing"));
    // A greeting and an empty line (";;") are put before the catalogue body so the rendered body
    // holds more lines.
    t.FehlerText_Lang = QStringLiteral("Sehr geehrte Damen und Herren,;;") + t.FehlerText_Lang;
    WhenModal([&](QWidget* dlg) {
      vx::test::CheckRendered(dlg, QStringLiteral("mailtexte"));
      QTest::mouseClick(Button(dlg, "Tab2"), Qt::LeftButton);
      vx::test::CheckRendered(dlg, QStringLiteral("mailtexte_tab2"));
      QTest::mouseClick(Button(dlg, "Tab1"), Qt::LeftButton);
      dlg->resize(dlg->width() + 240, dlg->height() + 160);
      vx::test::CheckRendered(dlg, QStringLiteral("mailtexte_gross"));
      Button(dlg, "Button4")->click();
      auto& platzhalter = Window<PlatzhalterForm>(*ctx_);
      QVERIFY(QTest::qWaitForWindowExposed(&platzhalter));
      vx::test::CheckRendered(&platzhalter, QStringLiteral("platzhalter"));
      Button(dlg, "Button1")->click();
    });
    QVERIFY(!EditMailTexte(*ctx_, QStringLiteral("CheckPing"), t));
    ApplyStyle(*qApp, QString::fromLatin1(kSystemStyle));
  }
};

QTEST_MAIN(MailTextsTest)
#include "mailtexts_test.moc"
