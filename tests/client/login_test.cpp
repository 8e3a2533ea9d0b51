// The login window: who gets in, what a refusal shows, and the remembered name.
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "client/context/context.h"
#include "client/login/logindialog.h"
#include "client/styles/styles.h"
#include "client/ui/messages.h"
#include "fixed_size.h"
#include "support/tempdir.h"

using vx::TBenutzer;
using vx::client::ClientContext;
using vx::client::LoginDialog;
using vx::client::Messages;
using vx::client::ReadKonfigValue;

namespace {

const QString kRefused = QStringLiteral("Ungültige Anmeldung!");

// Builds a fresh context rooted in the temp directory, so any configuration file the dialog reads
// or writes lives there. The users cover each outcome: "admin" carries the pultaris right, "web"
// has only webserver, "alt" has an empty first field, and the fourth user's name and password are
// single-byte escapes that the "umlauts" row types as Müller and süß.
ClientContext Context(const vx::test::TempDir& dir) {
  ClientContext ctx;
  ctx.base_dir = QString::fromStdString(dir.path());
  ctx.konfig.Benutzer = {
      {"X", "admin", "geheim", "Adminuser", ";pultaris;;webserver;"},
      {"X", "web", "webpw", "nur Web", ";webserver;"},
      {"", "alt", "altpw", "inaktiv", ";pultaris;"},
      {"X", "M\xFCller", "s\xFC\xDF", "Umlaute", ";pultaris;"},
  };
  return ctx;
}

}  // namespace

class LoginTest : public QObject {
  Q_OBJECT
 private slots:
  // BeginScript in init and EndScript in cleanup bracket every test function, and the checks on
  // Messages::Shown() in between rely on that bracket.
  void init() { Messages::BeginScript(); }
  void cleanup() { Messages::EndScript(); }

  // Each row pairs a name and password with whether the login must succeed. For example, "ADMIN"
  // with "geheim" is accepted, so the name matches in any case. "Geheim" is refused, so the
  // password must match in case. "web" is refused although its password is right.
  void anmelden_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("admin") << "admin"
                           << "geheim" << true;
    QTest::newRow("umlauts") << "Müller"
                             << "süß" << true;
    QTest::newRow("wrong password") << "admin"
                                    << "Geheim" << false;
    QTest::newRow("name any case") << "ADMIN"
                                   << "geheim" << true;
    QTest::newRow("webserver only") << "web"
                                    << "webpw" << false;
    QTest::newRow("inactive") << "alt"
                              << "altpw" << false;
    QTest::newRow("unknown") << "niemand"
                             << "" << false;
  }
  void anmelden() {
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    vx::test::TempDir dir;
    ClientContext ctx = Context(dir);
    LoginDialog dlg(ctx);
    dlg.show();
    QSignalSpy accepted_spy(&dlg, &QDialog::accepted);
    dlg.NameBox()->setText(name);
    dlg.PasswordBox()->insert(password);  // typed; keyClicks knows no umlauts
    // Enter in the password box acts as "Anmelden".
    QTest::keyClick(dlg.PasswordBox(), Qt::Key_Return);
    // An accepted login emits accepted exactly once and hides the dialog; a refusal emits nothing
    // and leaves it shown.
    QCOMPARE(accepted_spy.count(), accepted ? 1 : 0);
    QCOMPARE(dlg.isVisible(), !accepted);
    // Reads StartUserName from the Temp section. After success it must hold the name as typed, so
    // "ADMIN" stays upper case. After a refusal it must hold the literal "error".
    const QString remembered =
        ReadKonfigValue(ctx, QStringLiteral("Temp"), QStringLiteral("StartUserName"));
    if (accepted) {
      QVERIFY(Messages::Shown().isEmpty());
      QCOMPARE(remembered, name);
    } else {
      QCOMPARE(Messages::Shown(), QStringList{kRefused});
      QCOMPARE(remembered, QStringLiteral("error"));
      // After a refusal the focus is back in the password box with its whole text selected, so the
      // next keystrokes replace it.
      QCOMPARE(dlg.focusWidget(), dlg.PasswordBox());
      QCOMPARE(dlg.PasswordBox()->selectedText(), password);
    }
  }

  // Five wrong passwords in a row show five refusals and neither close nor lock the dialog; the
  // sixth click, with the right password, still ends in Accepted.
  void refusalsAreUnlimitedAndTheButtonWorks() {
    vx::test::TempDir dir;
    ClientContext ctx = Context(dir);
    LoginDialog dlg(ctx);
    dlg.show();
    auto* button = dlg.findChild<QPushButton*>(QStringLiteral("Button1"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("Anmelden"));
    dlg.NameBox()->setText(QStringLiteral("admin"));
    for (int i = 0; i < 5; ++i) {
      dlg.PasswordBox()->setText(QStringLiteral("falsch"));
      QTest::mouseClick(button, Qt::LeftButton);
    }
    QCOMPARE(Messages::Shown().size(), 5);
    dlg.PasswordBox()->setText(QStringLiteral("geheim"));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
  }

  // A small fixed window in every look: it keeps the size its content asks for, also after
  // a switch of the look, and a drag cannot stretch it.
  void fixedSizeInEveryLook() {
    vx::test::TempDir dir;
    ClientContext ctx = Context(dir);
    LoginDialog dlg(ctx);
    // Wide enough for its caption and both fields.
    vx::test::CheckFixedSizeInLooks(
        dlg, [&] { QVERIFY2(dlg.width() >= 300, qPrintable(QString::number(dlg.width()))); });
  }

  void abbruchAndEscapeReject() {
    vx::test::TempDir dir;
    ClientContext ctx = Context(dir);
    // Each way of cancelling gets its own dialog on the same context: the Abbruch button and
    // Escape in the name box must each emit rejected once and hide the window.
    for (bool escape : {false, true}) {
      LoginDialog dlg(ctx);
      dlg.show();
      QSignalSpy rejected(&dlg, &QDialog::rejected);
      if (escape) {
        QTest::keyClick(dlg.NameBox(), Qt::Key_Escape);
      } else {
        auto* abbruch = dlg.findChild<QPushButton*>(QStringLiteral("Button2"));
        QCOMPARE(abbruch->text(), QStringLiteral("Abbruch"));
        QTest::mouseClick(abbruch, Qt::LeftButton);
      }
      QCOMPARE(rejected.count(), 1);
      QVERIFY(!dlg.isVisible());
    }
  }

  void enterInTheNameBoxMovesToThePassword() {
    vx::test::TempDir dir;
    ClientContext ctx = Context(dir);
    LoginDialog dlg(ctx);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    dlg.NameBox()->setFocus();
    // Return in the name box starts no login: no message, the dialog stays open, and only the
    // focus moves on.
    QTest::keyClick(dlg.NameBox(), Qt::Key_Return);
    QVERIFY(Messages::Shown().isEmpty());
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.focusWidget(), dlg.PasswordBox());
  }

  void tabFollowsTheVisualOrder() {
    vx::test::TempDir dir;
    ClientContext ctx = Context(dir);
    LoginDialog dlg(ctx);
    dlg.show();
    // QApplication::focusWidget() is only set inside the active window, so the Tab loop below
    // needs this wait.
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    dlg.NameBox()->setFocus();
    QStringList order;
    // Records the object name of the focused widget after each of four Tab presses, starting from
    // the name box.
    for (int i = 0; i < 4; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      order << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(order, QStringList({"Edit2", "Button1", "Button2", "Edit1"}));
  }

  // The remembered name fills the name box and sends the focus to the password; "error"
  // stored as the name is no name.
  void rememberedName_data() {
    // Each row gives the raw Konfig.cfg bytes, the expected name box text, and where the focus
    // must land. "none" writes no file, and "error" counts as no name, so both keep "Benutzer".
    // The umlaut row spells section and key in lower case, so the lookup must ignore case.
    QTest::addColumn<QByteArray>("konfig");
    QTest::addColumn<QString>("name_box");
    QTest::addColumn<bool>("focus_on_password");
    QTest::newRow("none") << QByteArray() << "Benutzer" << false;
    QTest::newRow("remembered") << QByteArray("[Temp]\r\nStartUserName=chef\r\n") << "chef" << true;
    QTest::newRow("error") << QByteArray("[Temp]\r\nStartUserName=error\r\n") << "Benutzer"
                           << false;
    QTest::newRow("umlaut") << QByteArray("[temp]\r\nstartusername=J\xFCrgen\r\n") << "Jürgen"
                            << true;
  }
  void rememberedName() {
    QFETCH(QByteArray, konfig);
    QFETCH(QString, name_box);
    QFETCH(bool, focus_on_password);
    vx::test::TempDir dir;
    // An empty row leaves the directory without any Konfig.cfg.
    if (!konfig.isEmpty()) dir.Write("Konfig.cfg", konfig.toStdString());
    ClientContext ctx = Context(dir);
    LoginDialog dlg(ctx);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Anmeldung"));
    dlg.show();  // the start-up shows the window before it reads the name
    dlg.LoadRememberedName();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QCOMPARE(dlg.NameBox()->text(), name_box);
    // In every row the password box starts empty and masked.
    QCOMPARE(dlg.PasswordBox()->text(), QString());
    QCOMPARE(dlg.PasswordBox()->echoMode(), QLineEdit::Password);
    QCOMPARE(dlg.focusWidget(), focus_on_password ? dlg.PasswordBox() : dlg.NameBox());
  }

  void aSuccessfulLoginReplacesTheRememberedNameInPlace() {
    vx::test::TempDir dir;
    // The file has a Main section ahead of Temp, with CRLF line ends. After the login, only the
    // value of StartUserName may differ, so order, other keys and line ends must stay byte for
    // byte.
    dir.Write("Konfig.cfg", "[Main]\r\nStandortname=Haus\r\n[Temp]\r\nStartUserName=chef\r\n");
    ClientContext ctx = Context(dir);
    LoginDialog dlg(ctx);
    dlg.NameBox()->setText(QStringLiteral("admin"));
    dlg.PasswordBox()->setText(QStringLiteral("geheim"));
    // Anmelden is called directly on a dialog that was never shown, and returns true for this
    // valid user.
    QVERIFY(dlg.Anmelden());
    QCOMPARE(QString::fromStdString(dir.Read("Konfig.cfg")),
             QStringLiteral("[Main]\r\nStandortname=Haus\r\n[Temp]\r\nStartUserName=admin\r\n"));
  }
};

QTEST_MAIN(LoginTest)
#include "login_test.moc"
