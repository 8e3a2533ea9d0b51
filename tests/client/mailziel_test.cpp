// The recipients dialog (TForm4): which entry a stored server number selects, the recipients
// both ways, the field that follows the list, and accept and cancel.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "client/context/context.h"
#include "client/mailtexts/mailzieldialog.h"
#include "client/mailtexts/mailzielform.h"
#include "client/styles/styles.h"
#include "client/ui/windowset.h"
#include "fixed_size.h"
#include "modal.h"
#include "screenshot.h"

using namespace vx::client;

// Lets std::function values go into QTest data columns, as cancelChangesNothing_data needs.
Q_DECLARE_METATYPE(std::function<void(QWidget*)>)

namespace {

template <typename T>
T* Child(QWidget* w, const char* name) {
  T* c = w->findChild<T*>(QString::fromLatin1(name));
  if (c == nullptr) qFatal("no control %s", name);
  return c;
}

// Shortcuts for the server list and the recipients field, both found with the fatal lookup above.
QComboBox* Liste(QWidget* dlg) {
  return Child<QComboBox>(dlg, "ComboBox1");
}
QPlainTextEdit* Feld(QWidget* dlg) {
  return Child<QPlainTextEdit>(dlg, "Memo1");
}

// Runs `while_open` on the modal dialog once it is up and active; a dialog the step leaves
// open is closed and fails the test (see modal.h).
void WhenModal(const std::function<void(QWidget*)>& while_open) {
  vx::client::test::WhenModal<QDialog>([while_open](QDialog& d) { while_open(&d); });
}

// Only Name shows in the list; host and protocol are filled so the entries are complete server
// records.
vx::TMailServer Server(const char* name) {
  vx::TMailServer s;
  s.Name = name;
  s.MAILHost = "mail.site.test:25";
  s.MAILProtokoll = "SMTP";
  return s;
}

}  // namespace

class MailZielTest : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<ClientContext> ctx_;
  int help_calls_ = 0;

 private slots:
  void init() {
    vx::client::test::Watch().all_ran = true;
    help_calls_ = 0;
    ctx_ = std::make_unique<ClientContext>();
    ctx_->show_help = [this] { ++help_calls_; };
    // CP1252 as the configuration holds it.
    ctx_->konfig.MailServer = {Server("Intern"), Server("B\xFCro")};
  }

  void cleanup() {
    QVERIFY2(vx::client::test::Watch().all_ran, "a dialog step missed its window or left it open");
    ctx_.reset();
  }

  void asLaidOut() {
    auto& dlg = Window<MailZielForm>(*ctx_);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Mail Über/An"));
    QCOMPARE(Child<QLabel>(&dlg, "Label1")->text(), QStringLiteral("Mailserver:"));
    QCOMPARE(Child<QLabel>(&dlg, "Label1")->buddy(), Liste(&dlg));
    QCOMPARE(Child<QLabel>(&dlg, "Label2")->text(), QStringLiteral("Empfänger:"));
    QCOMPARE(Child<QLabel>(&dlg, "Label2")->buddy(), Feld(&dlg));
    QVERIFY(!Liste(&dlg)->isEditable());
    QCOMPARE(Child<QPushButton>(&dlg, "Button1")->text(), QStringLiteral("Übernehmen"));
    QCOMPARE(Child<QPushButton>(&dlg, "Button2")->text(), QStringLiteral("Abbruch"));
    QVERIFY(Child<QPushButton>(&dlg, "Button1")->isDefault());
    // Collects four focus stops from the list on, skipping widgets without focus and Qt's internal
    // children named "qt_...".
    QWidget* w = Liste(&dlg);
    QStringList order;
    for (int i = 0; i < 4; ++i, w = w->nextInFocusChain()) {
      while (w->focusPolicy() == Qt::NoFocus || w->objectName().startsWith("qt_")) {
        w = w->nextInFocusChain();
      }
      order << w->objectName();
    }
    QCOMPARE(order, QStringList({"ComboBox1", "Memo1", "Button1", "Button2"}));
    vx::test::CheckFixedSizeInLooks(dlg);
    dlg.hide();
  }

  // Which entry opens, whether the recipients are enabled, and what accepting unchanged
  // stores as the server number.
  void serverSelection_data() {
    QTest::addColumn<int>("servers");
    QTest::addColumn<QString>("num");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("stored");
    // Stored number n picks entry n+1; "-1" or a number out of range picks ABGESCHALTET, disables
    // field and label, and accepting stores "-1"; "abc" reads as 0, so accepting writes "0", not
    // "abc".
    QTest::newRow("second of two") << 2 << "1"
                                   << "B\u00fcro" << true << "1";
    QTest::newRow("first of two") << 2 << "0"
                                  << "Intern" << true << "0";
    QTest::newRow("2 with two") << 2 << "2"
                                << "ABGESCHALTET" << false << "-1";
    QTest::newRow("-1 with two") << 2 << "-1"
                                 << "ABGESCHALTET" << false << "-1";
    QTest::newRow("only server") << 1 << "0"
                                 << "Intern" << true << "0";
    QTest::newRow("abc with one") << 1 << "abc"
                                  << "Intern" << true << "0";
    QTest::newRow("7 with one") << 1 << "7"
                                << "ABGESCHALTET" << false << "-1";
    QTest::newRow("no servers") << 0 << "0"
                                << "ABGESCHALTET" << false << "-1";
  }
  void serverSelection() {
    QFETCH(int, servers);
    QFETCH(QString, num);
    QFETCH(QString, shown);
    QFETCH(bool, enabled);
    QFETCH(QString, stored);
    // Trims the two configured servers to the row's count, keeping the first ones, so the list
    // shows the off entry plus that many names.
    ctx_->konfig.MailServer.resize(static_cast<size_t>(servers));
    MailZiel ziel{num, QStringLiteral("a@site.test;")};
    QStringList items;
    QString current;
    // Each flag starts opposite to its expected value, so a step that never runs fails the
    // compare.
    bool field_enabled = !enabled;
    bool label_enabled = !enabled;
    WhenModal([&](QWidget* dlg) {
      for (int i = 0; i < Liste(dlg)->count(); ++i) items << Liste(dlg)->itemText(i);
      current = Liste(dlg)->currentText();
      field_enabled = Feld(dlg)->isEnabled();
      label_enabled = Child<QLabel>(dlg, "Label2")->isEnabled();
      QTest::mouseClick(Child<QPushButton>(dlg, "Button1"), Qt::LeftButton);
    });
    QVERIFY(EditMailZiel(*ctx_, ziel));
    const QStringList all{"ABGESCHALTET", "Intern", "B\u00fcro"};
    // The off entry plus the first servers, e.g. one server gives ABGESCHALTET and Intern.
    QCOMPARE(items, all.mid(0, servers + 1));
    QCOMPARE(current, shown);
    QCOMPARE(field_enabled, enabled);
    QCOMPARE(label_enabled, enabled);
    QCOMPARE(ziel.server_num, stored);
    // The recipients come back as given even when the server is switched off, since they were not
    // edited.
    QCOMPARE(ziel.empfaenger, QStringLiteral("a@site.test;"));
  }

  // Stored ";;" opens without an empty line; typed empty lines leave no empty entry.
  void recipientsBothWays() {
    // The stored ";;" between the two addresses must open without an empty line.
    MailZiel ziel{QStringLiteral("0"), QStringLiteral("a@x.test;;b@y.test;")};
    QString shown;
    WhenModal([&](QWidget* dlg) {
      shown = Feld(dlg)->toPlainText();
      Feld(dlg)->clear();
      QTest::keyClicks(Feld(dlg), QStringLiteral("c@x.test"));
      QTest::keyClick(Feld(dlg), Qt::Key_Return);
      QTest::keyClick(Feld(dlg), Qt::Key_Return);
      QTest::keyClicks(Feld(dlg), QStringLiteral("d@y.test"));
      // Return in the list triggers the default button Übernehmen; inside the field it would add a
      // line instead.
      QTest::keyClick(Liste(dlg), Qt::Key_Return);  // Enter outside the field accepts
    });
    QVERIFY(EditMailZiel(*ctx_, ziel));
    // The shown text may end with a break, so only its non-empty lines are compared, and the check
    // for "\n\n" proves ";;" gave no empty line.
    QCOMPARE(shown.split(QLatin1Char('\n'), Qt::SkipEmptyParts).join('|'),
             QStringLiteral("a@x.test|b@y.test"));
    QVERIFY(!shown.contains(QStringLiteral("\n\n")));
    // The two Returns left one empty line between the addresses, which storing drops.
    QCOMPARE(ziel.empfaenger, QStringLiteral("c@x.test;d@y.test;"));
    QCOMPARE(ziel.server_num, QStringLiteral("0"));
  }

  // The field follows the list on every change; switched off, the addresses are kept anyway.
  void switchingOffKeepsRecipients() {
    MailZiel ziel{QStringLiteral("1"), QStringLiteral("a@x.test;")};
    QList<bool> enabled;
    WhenModal([&](QWidget* dlg) {
      enabled << Feld(dlg)->isEnabled();
      // Home selects entry 0 (off) and Down entry 1 (Intern); each change updates field and label
      // right away.
      QTest::keyClick(Liste(dlg), Qt::Key_Home);
      enabled << Feld(dlg)->isEnabled() << Child<QLabel>(dlg, "Label2")->isEnabled();
      QTest::keyClick(Liste(dlg), Qt::Key_Down);
      enabled << Feld(dlg)->isEnabled() << Child<QLabel>(dlg, "Label2")->isEnabled();
      QTest::keyClick(Liste(dlg), Qt::Key_Home);
      Child<QPushButton>(dlg, "Button1")->click();
    });
    QVERIFY(EditMailZiel(*ctx_, ziel));
    // Enabled on opening with server 1, field and label disabled at off, both enabled again on
    // Intern; the last Home switches off once more, so "-1" is stored and the addresses are kept.
    QCOMPARE(enabled, QList<bool>({true, false, false, true, true}));
    QCOMPARE(ziel.server_num, QStringLiteral("-1"));
    QCOMPARE(ziel.empfaenger, QStringLiteral("a@x.test;"));
  }

  void cancelChangesNothing_data() {
    QTest::addColumn<std::function<void(QWidget*)>>("close");
    QTest::newRow("Abbruch") << std::function<void(QWidget*)>([](QWidget* dlg) {
      QTest::mouseClick(Child<QPushButton>(dlg, "Button2"), Qt::LeftButton);
    });
    QTest::newRow("Escape") << std::function<void(QWidget*)>(
        [](QWidget* dlg) { QTest::keyClick(Feld(dlg), Qt::Key_Escape); });
    QTest::newRow("frame") << std::function<void(QWidget*)>([](QWidget* dlg) { dlg->close(); });
  }
  void cancelChangesNothing() {
    QFETCH(std::function<void(QWidget*)>, close);
    MailZiel ziel{QStringLiteral("1"), QStringLiteral("a@x.test;")};
    WhenModal([&](QWidget* dlg) {
      // Switches off and replaces the addresses before closing, so any write-back would show in
      // the compare.
      Liste(dlg)->setCurrentIndex(0);
      Feld(dlg)->setPlainText(QStringLiteral("neu@x.test"));
      close(dlg);
    });
    QVERIFY(!EditMailZiel(*ctx_, ziel));
    QCOMPARE(ziel.server_num, QStringLiteral("1"));
    QCOMPARE(ziel.empfaenger, QStringLiteral("a@x.test;"));
  }

  // The one dialog is reused: the list is filled afresh from the configuration of the moment.
  void reusedWithTheCurrentServers() {
    // The first opening is only cancelled; the second must show the servers configured in between,
    // not the ones of the first opening.
    MailZiel ziel;
    WhenModal([](QWidget* dlg) { Child<QPushButton>(dlg, "Button2")->click(); });
    QVERIFY(!EditMailZiel(*ctx_, ziel));
    // The configuration changes between the two openings of the same dialog.
    ctx_->konfig.MailServer = {Server("Neu")};
    ziel.server_num = QStringLiteral("0");
    QStringList items;
    WhenModal([&](QWidget* dlg) {
      for (int i = 0; i < Liste(dlg)->count(); ++i) items << Liste(dlg)->itemText(i);
      dlg->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(dlg));
      QTest::keyClick(Feld(dlg), Qt::Key_F1);
      Child<QPushButton>(dlg, "Button1")->click();
    });
    QVERIFY(EditMailZiel(*ctx_, ziel));
    QCOMPARE(items, QStringList({"ABGESCHALTET", "Neu"}));
    // F1 in the field called the help hook exactly once.
    QCOMPARE(help_calls_, 1);
    QCOMPARE(ziel.server_num, QStringLiteral("0"));
  }
  // The dialog renders whole, with a server chosen and with ABGESCHALTET, in the default look
  // or the one VX_SCREENSHOT_STYLE names.
  void windowRenders() {
    QVERIFY(ApplyStyle(*qApp, vx::test::ScreenshotStyle(QString::fromLatin1(kDefaultStyle))));
    MailZiel ziel{QStringLiteral("1"), QStringLiteral("technik@site.test;leitstelle@site.test;")};
    WhenModal([](QWidget* dlg) {
      vx::test::CheckRendered(dlg, QStringLiteral("mailziel"));
      // Selecting entry 0 also disables the recipients, so the second picture shows the
      // switched-off state.
      Liste(dlg)->setCurrentIndex(0);
      vx::test::CheckRendered(dlg, QStringLiteral("mailziel_aus"));
      Child<QPushButton>(dlg, "Button2")->click();
    });
    QVERIFY(!EditMailZiel(*ctx_, ziel));
    // Restores the system look so later tests are not affected.
    ApplyStyle(*qApp, QString::fromLatin1(kSystemStyle));
  }
};

QTEST_MAIN(MailZielTest)
#include "mailziel_test.moc"
