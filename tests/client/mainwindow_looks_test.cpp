// The main window as the looks and the keyboard meet it: colours that follow a switch of the
// look, a minimum size that shows every title and caption whole in each of the 30 looks,
// links and paths read from their start, and Enter on a focused button.
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionGroupBox>
#include <QTabWidget>
#include <QtTest>

#include "client/styles/styles.h"
#include "client/ui/messages.h"
#include "mainwindow_env.h"
#include "shared/konfig.h"

using namespace vx::client;
using vx::client::test::Find;
using vx::client::test::MainWindowEnv;

namespace {

const QString kSystem = QString::fromLatin1(kSystemStyle);
const QString kDark = QStringLiteral("Tiefsee");

// The colour a link label paints its text in.
QColor LinkColour(QWidget* window) {
  auto* link = Find<QLabel>(window, "LabelWebseite");
  link->ensurePolished();
  return link->palette().color(link->foregroundRole());
}

// Room a caption needs on each side of its text inside a button frame.
constexpr int kButtonSideRoom = 10;

QString Plain(QString caption) {
  return caption.remove(QLatin1Char('&'));
}

}  // namespace

class MainWindowLooksTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { Messages::BeginScript(); }
  void cleanup() {
    Messages::EndScript();
    ApplyStyle(*qApp, kSystem);
  }

  // A window opened in one look and switched to another through the style list shows the
  // link colour of a window opened in the second look from the start.
  void linkColourFollowsASwitch_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("dark to plain") << kDark << kSystem;
    QTest::newRow("plain to dark") << kSystem << kDark;
    QTest::newRow("dark to light") << kDark << QString::fromLatin1(kDefaultStyle);
  }
  void linkColourFollowsASwitch() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    MainWindowEnv env;
    QVERIFY(ApplyStyle(*qApp, to));
    env.ctx.style_name = to;
    QColor fresh;
    {
      auto w = env.Open();
      fresh = LinkColour(w.get());
    }
    QVERIFY(ApplyStyle(*qApp, from));
    env.ctx.style_name = from;
    auto w = env.Open();
    const QColor before = LinkColour(w.get());
    QVERIFY2(before != fresh, qPrintable(before.name()));  // the looks differ to begin with
    auto* list = Find<QComboBox>(w.get(), "ComboBoxStyle");
    const int index = list->findText(to);
    QVERIFY(index >= 0);
    list->setCurrentIndex(index);
    emit list->activated(index);
    QCOMPARE(LinkColour(w.get()).name(), fresh.name());
  }

  // At its minimum size, on every tab and in every look, the window shows each group title,
  // button caption and label whole, buttons with room beside their captions.
  void minimumSizeShowsEverything_data() {
    QTest::addColumn<QString>("look");
    for (const QString& name : StyleNames()) QTest::newRow(qPrintable(name)) << name;
  }
  void minimumSizeShowsEverything() {
    QFETCH(QString, look);
    QVERIFY(ApplyStyle(*qApp, look));
    MainWindowEnv env;
    env.ctx.style_name = look;
    auto w = env.Open();
    w->resize(w->minimumSize());
    QCOMPARE(w->size(), w->minimumSize());
    auto* pages = Find<QTabWidget>(w.get(), "PageControl1");
    for (int tab = 0; tab < pages->count(); ++tab) {
      pages->setCurrentIndex(tab);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      QCOMPARE(w->size(), w->minimumSize());
      for (QGroupBox* box : pages->currentWidget()->findChildren<QGroupBox*>()) {
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                         QStyle::SC_GroupBoxLabel, box);
        const int text = box->fontMetrics().horizontalAdvance(box->title());
        QVERIFY2(label.width() >= text && label.right() < box->width(),
                 qPrintable(box->title() + QStringLiteral(": %1 of %2 px at %3, box %4")
                                               .arg(label.width())
                                               .arg(text)
                                               .arg(label.left())
                                               .arg(box->width())));
      }
      QList<QPushButton*> buttons = pages->currentWidget()->findChildren<QPushButton*>();
      buttons << Find<QPushButton>(w.get(), "ButtonBeenden");
      for (QPushButton* b : buttons) {
        if (!b->isVisible() || b->text().isEmpty()) continue;
        const int text = b->fontMetrics().horizontalAdvance(Plain(b->text()));
        // The small square "+", "-" and "..." buttons are sized by the window, not the look.
        const bool square = b->minimumWidth() == b->maximumWidth();
        QVERIFY2(b->width() >= text + 2 * (square ? kButtonSideRoom / 2 : kButtonSideRoom),
                 qPrintable(b->text() +
                            QStringLiteral(": %1 px for %2 px of text").arg(b->width()).arg(text)));
      }
      for (QLabel* l : pages->currentWidget()->findChildren<QLabel*>()) {
        if (!l->isVisible() || l->wordWrap() || l->text().isEmpty()) continue;
        const int text = l->fontMetrics().horizontalAdvance(l->text());
        QVERIFY2(l->width() >= text, qPrintable(l->text()));
      }
    }
  }

  // A long status link fills the box from its start, where it can be read.
  void httpUrlShowsItsStart() {
    MainWindowEnv env;
    vx::TClientKonfig k;
    k.HTTPUrl = "http://ueberwachung.standort-nord.example:9999/status/vigilantix/ereignisse";
    k.HTTPAktiv = true;
    QVERIFY(vx::ClientWriteKonfig(env.Base(), vx::KonfigBereich::kAlles, k));
    auto w = env.Open();
    auto* url = Find<QLineEdit>(w.get(), "EditHttpUrl");
    QCOMPARE(url->text(), QString::fromStdString(k.HTTPUrl));
    QVERIFY(url->fontMetrics().horizontalAdvance(url->text()) > url->width());
    QCOMPARE(url->cursorPosition(), 0);
  }

  // Enter presses the focused button as Space does; in a text box it still does nothing,
  // since no button is the window's default.
  void enterPressesTheFocusedButton() {
    MainWindowEnv env;
    auto w = env.Open();
    for (QPushButton* b : w->findChildren<QPushButton*>()) {
      if (b->window() != w.get()) continue;  // the text window is a dialog of its own
      QVERIFY2(!b->isDefault() && !b->autoDefault(), qPrintable(b->objectName()));
    }
    auto* standort = Find<QLineEdit>(w.get(), "EditStandortname");
    standort->setFocus();
    standort->setText(QStringLiteral("Geändert"));
    QTest::keyClick(standort, Qt::Key_Return);
    QCOMPARE(standort->text(), QStringLiteral("Geändert"));
    QVERIFY(w->isVisible());

    // "neu einlesen" brings back what the file (here: the defaults) says.
    auto* reload = Find<QPushButton>(w.get(), "ButtonEinstellungenNeu");
    reload->setFocus();
    QTest::keyClick(reload, Qt::Key_Return);
    QCOMPARE(standort->text(), QStringLiteral("Standort 1"));

    auto* beenden = Find<QPushButton>(w.get(), "ButtonBeenden");
    beenden->setFocus();
    QSignalSpy ending(w.get(), &MainWindow::programEnding);
    QTest::keyClick(beenden, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(ending.count(), 1);
    QVERIFY(!w->isVisible());
  }
};

QTEST_MAIN(MainWindowLooksTest)
#include "mainwindow_looks_test.moc"
