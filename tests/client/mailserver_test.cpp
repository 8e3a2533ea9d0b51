// The mail server editor (TForm18): placeholders, the fixed protocol list, the host check,
// new, change and copy, and "Testen" through the real service program of a temp installation
// to a real SMTP server on loopback.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <filesystem>

#include "client/common/ansi.h"
#include "client/mailserver/mailservereditor.h"
#include "client/mailserver/mailserverform.h"
#include "client/styles/styles.h"
#include "client/ui/messages.h"
#include "mainwindow_env.h"
#include "modal.h"
#include "screenshot.h"
#include "shared/testmail.h"
#include "support/listener.h"
#include "support/process.h"
#include "support/smtp_peer.h"

using namespace vx::client;
using namespace Qt::StringLiterals;
using vx::client::test::Control;
using vx::client::test::MainWindowEnv;
using vx::client::test::WhenModal;

namespace {

const QString kHostMeldung = QStringLiteral("Ein gültiger Host muss eingetragen sein");

void Click(QWidget& d, const char* button) {
  Control<QPushButton>(d, button)->click();
}

QLineEdit* Edit(QWidget& d, const char* name) {
  return Control<QLineEdit>(d, name);
}

// Runs the editor on the list of `env` with `step` driving it.
bool RunEditor(MainWindowEnv& env, int index, bool duplicate,
               std::function<void(MailServerForm&)> step) {
  WhenModal<MailServerForm>(std::move(step));
  return EditMailServer(env.ctx, index, duplicate);
}

vx::TMailServer Stored(const char* name, const char* protokoll = "SMTPTLS") {
  return {name, "mail.site.test:587", "melder", "Geheim", protokoll, "von@site.test"};
}

void InstallServiceProgram(const MainWindowEnv& env) {
  std::filesystem::copy_file(vx::test::BuiltProgram("service/VigilantixExe"),
                             env.Path(QStringLiteral("VigilantixExe")).toStdString());
}

}  // namespace

class MailServerTest : public QObject {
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

  // Only the host typed: every other box keeps its placeholder as the value.
  void newEntryKeepsPlaceholders() {
    MainWindowEnv env;
    QVERIFY(RunEditor(env, -1, false, [](MailServerForm& d) {
      QCOMPARE(d.windowTitle(), QStringLiteral("Mailserver"));
      QCOMPARE(Control<QPushButton>(d, "Button1")->text(), QStringLiteral("Hinzufügen"));
      for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit4"}) {
        QVERIFY2(Edit(d, name)->font().italic(), name);
      }
      QVERIFY(Control<QComboBox>(d, "ComboBox1")->font().italic());
      QVERIFY(!Edit(d, "Edit5")->font().italic());
      QCOMPARE(Edit(d, "Edit5")->echoMode(), QLineEdit::Password);
      QStringList items;
      auto* box = Control<QComboBox>(d, "ComboBox1");
      for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
      QCOMPARE(items, (QStringList{"SMTP", "SMTPTLS", "SMTPSSL"}));
      QVERIFY(!box->isEditable());
      // Entering the protocol list only straightens its type.
      box->setFocus();
      QVERIFY(!box->font().italic());
      QCOMPARE(box->currentText(), QStringLiteral("SMTP"));
      Edit(d, "Edit2")->setFocus();
      QVERIFY(Edit(d, "Edit2")->text().isEmpty());
      QTest::keyClicks(Edit(d, "Edit2"), QStringLiteral(" mail.site.test "));
      Click(d, "Button1");
    }));
    QCOMPARE(env.ctx.konfig.MailServer.size(), size_t{1});
    const vx::TMailServer want = {"Name", " mail.site.test ",    "Benutzername", "Passwort",
                                  "SMTP", "absender@example.org"};
    QVERIFY(env.ctx.konfig.MailServer[0] == want);
  }

  // Accept and Test refuse the same hosts, each with its own text; the dialog stays open.
  void hostCheck_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("gueltig");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blanks") << "   " << false;
    QTest::newRow("placeholder") << "Host:Port" << false;
    QTest::newRow("host") << "a" << true;
    QTest::newRow("host and port") << "mail.site.test:25" << true;
  }
  void hostCheck() {
    QFETCH(QString, host);
    QFETCH(bool, gueltig);
    MainWindowEnv env;
    env.ctx.konfig.MailServer = {Stored("A")};
    env.ctx.konfig.MailNachStandard = "an@site.test";
    const bool accepted = RunEditor(env, 0, false, [&](MailServerForm& d) {
      Edit(d, "Edit2")->setText(host);
      if (!gueltig) {
        Click(d, "Button3");
        QCOMPARE(QApplication::focusWidget(), Edit(d, "Edit2"));
        Control<QPushButton>(d, "Button2")->setFocus();
      }
      Click(d, "Button1");
      if (!gueltig) {
        QVERIFY(d.isVisible());
        QCOMPARE(QApplication::focusWidget(), Edit(d, "Edit2"));
        Click(d, "Button2");
      }
    });
    QCOMPARE(accepted, gueltig);
    if (gueltig) {
      QCOMPARE(Messages::Shown(), QStringList());
      QCOMPARE(env.ctx.konfig.MailServer[0].MAILHost, ToAnsi(host));
    } else {
      QCOMPARE(Messages::Shown(), (QStringList{kHostMeldung + u'!', kHostMeldung}));
      QVERIFY(env.ctx.konfig.MailServer[0] == Stored("A"));
    }
  }

  // Only the three texts exactly as written select themselves.
  void storedProtocol_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("SMTP") << QByteArray("SMTP") << "SMTP";
    QTest::newRow("SMTPTLS") << QByteArray("SMTPTLS") << "SMTPTLS";
    QTest::newRow("SMTPSSL") << QByteArray("SMTPSSL") << "SMTPSSL";
    QTest::newRow("lower case") << QByteArray("smtpssl") << "SMTP";
    QTest::newRow("unknown") << QByteArray("POP3") << "SMTP";
    QTest::newRow("empty") << QByteArray("") << "SMTP";
  }
  void storedProtocol() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, shown);
    MainWindowEnv env;
    env.ctx.konfig.MailServer = {Stored("A", stored.constData())};
    QVERIFY(RunEditor(env, 0, false, [&](MailServerForm& d) {
      QCOMPARE(Control<QPushButton>(d, "Button1")->text(), QStringLiteral("Übernehmen"));
      QCOMPARE(Edit(d, "Edit1")->text(), QStringLiteral("A"));
      QCOMPARE(Edit(d, "Edit5")->text(), QStringLiteral("Geheim"));
      QVERIFY(!Edit(d, "Edit1")->font().italic());
      QCOMPARE(Control<QComboBox>(d, "ComboBox1")->currentText(), shown);
      Click(d, "Button1");
    }));
    vx::TMailServer want = Stored("A");
    want.MAILProtokoll = ToAnsi(shown);
    QVERIFY(env.ctx.konfig.MailServer[0] == want);
  }

  // The copy starts with every value, is appended, and the original stays.
  void copyIsAppended() {
    MainWindowEnv env;
    env.ctx.konfig.MailServer = {Stored("A"), Stored("B", "SMTPSSL")};
    QVERIFY(RunEditor(env, 1, true, [](MailServerForm& d) {
      QCOMPARE(Edit(d, "Edit1")->text(), QStringLiteral("B"));
      QCOMPARE(Control<QComboBox>(d, "ComboBox1")->currentText(), QStringLiteral("SMTPSSL"));
      Edit(d, "Edit1")->setText(QStringLiteral("B Kopie"));
      // Enter is the accept button.
      QTest::keyClick(Edit(d, "Edit1"), Qt::Key_Return);
    }));
    QCOMPARE(env.ctx.konfig.MailServer.size(), size_t{3});
    QVERIFY(env.ctx.konfig.MailServer[1] == Stored("B", "SMTPSSL"));
    vx::TMailServer copy = Stored("B", "SMTPSSL");
    copy.Name = "B Kopie";
    QVERIFY(env.ctx.konfig.MailServer[2] == copy);
  }

  void escapeAndCloseBoxCancel() {
    MainWindowEnv env;
    env.ctx.konfig.MailServer = {Stored("A")};
    QVERIFY(!RunEditor(env, 0, false, [](MailServerForm& d) {
      Edit(d, "Edit1")->setText(QStringLiteral("anders"));
      QTest::keyClick(Edit(d, "Edit1"), Qt::Key_Escape);
    }));
    QVERIFY(!RunEditor(env, -1, false, [](MailServerForm& d) { d.close(); }));
    QCOMPARE(env.ctx.konfig.MailServer.size(), size_t{1});
    QVERIFY(env.ctx.konfig.MailServer[0] == Stored("A"));
  }

  void keyboard() {
    MainWindowEnv env;
    int help = 0;
    env.ctx.show_help = [&help] { ++help; };
    RunEditor(env, -1, false, [](MailServerForm& d) {
      QTest::keyClick(&d, Qt::Key_F1);
      QCOMPARE(vx::client::test::TabChain(Edit(d, "Edit1"), 8),
               (QStringList{"Edit2", "ComboBox1", "Edit3", "Edit4", "Edit5", "Button3", "Button1",
                            "Button2"}));
      for (const char* label : {"Label1", "Label2", "Label3", "Label4", "Label5", "Label6"}) {
        QVERIFY2(Control<QLabel>(d, label)->buddy() != nullptr, label);
      }
      Click(d, "Button2");
    });
    QCOMPARE(help, 1);
  }

  // The recipient is checked first, from the saved settings: even an empty host gets its
  // message. Nothing is sent and nothing closes.
  void testNeedsTheSavedRecipient() {
    MainWindowEnv env;
    env.ctx.konfig.MailNachStandard = "   ";
    QVERIFY(!RunEditor(env, -1, false, [](MailServerForm& d) {
      Edit(d, "Edit2")->clear();
      Click(d, "Button3");
      QVERIFY(d.isVisible());
      Click(d, "Button2");
    }));
    QCOMPARE(Messages::Shown(),
             QStringList{QStringLiteral("Bitte zuerst im Feld \"Haupteinstellungen\" -> "
                                        "\"Standard Mail-Adresse AN\" einen gültigen Wert "
                                        "eingeben.")});
  }

  // "Testen" through the service program of the installation to a real SMTP server: plain,
  // and TLS from the first byte with a login. The mail carries the dialog's current values,
  // the saved recipient and site name (a long one cut to 255 characters in the body), and
  // cancelling afterwards leaves the list as it was.
  void testMailArrives_data() {
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("standort");
    QTest::newRow("plain") << false << "Haus 7 – Keller";
    QTest::newRow("tls with login, long site name") << true << QString(200, u'x') + u"Ende"_s;
  }
  void testMailArrives() {
    QFETCH(bool, tls);
    QFETCH(QString, standort);
    vx::test::SmtpPeerOptions o;
    if (tls) o = {"melder", "Geheim-7x!", true};
    vx::test::SmtpPeer peer(o);
    MainWindowEnv env;
    InstallServiceProgram(env);
    env.ctx.konfig.MailServer = {Stored("A")};
    env.ctx.konfig.MailNachStandard = " an@site.test ";
    env.ctx.konfig.Standortname = ToAnsi(standort);
    const QString host = QStringLiteral("127.0.0.1:%1").arg(peer.port());
    QVERIFY(!RunEditor(env, 0, false, [&](MailServerForm& d) {
      Edit(d, "Edit2")->setText(host);
      Control<QComboBox>(d, "ComboBox1")->setCurrentText(tls ? "SMTPSSL" : "SMTP");
      Edit(d, "Edit3")->setText(QStringLiteral("test@site.test"));
      Edit(d, "Edit4")->setText(QString::fromStdString(o.user));
      Edit(d, "Edit5")->setText(QString::fromStdString(o.password));
      Click(d, "Button3");
      QVERIFY(d.isVisible());
      Click(d, "Button2");
    }));
    QCOMPARE(Messages::Shown(), QStringList{QStringLiteral("Erfolgreich")});
    QVERIFY(env.ctx.konfig.MailServer[0] == Stored("A"));
    const auto mails = peer.Mails();
    QCOMPARE(mails.size(), size_t{1});
    QCOMPARE(mails[0].mail_from, std::string("test@site.test"));
    QCOMPARE(mails[0].rcpt_tos, std::vector<std::string>{"an@site.test"});
    const vx::test::DecodedMail m = vx::test::DecodeMail(mails[0].raw);
    QCOMPARE(m.subject, std::string("Testmail (Pultaris)"));
    std::string body = vx::TestMailText(ToAnsi(standort));
    if (body.size() > 255) body.resize(255);
    QVERIFY(tls == (body.size() == 255));
    QString got = QString::fromStdString(m.body).trimmed();
    QCOMPARE(got, FromAnsi(body));
  }

  // A refused connection and a missing service program end in the same message, the dialog
  // stays usable and the list unchanged.
  // A server that takes the connection and never greets: the service gives up on it, and
  // the message comes within the time limit.
  void testMailFails_data() {
    QTest::addColumn<bool>("program");
    QTest::addColumn<bool>("silent");
    QTest::newRow("refused") << true << false;
    QTest::newRow("no service program") << false << false;
    QTest::newRow("server never answers") << true << true;
  }
  void testMailFails() {
    QFETCH(bool, program);
    QFETCH(bool, silent);
    MainWindowEnv env;
    if (program) InstallServiceProgram(env);
    env.ctx.konfig.MailServer = {Stored("A")};
    env.ctx.konfig.MailNachStandard = "an@site.test";
    // Listening, so the handshake completes, but nobody ever accepts or writes.
    const vx::test::LoopbackPort stumm = vx::test::Bind(silent ? 4 : -1);
    const QString host = silent ? QString::fromStdString(stumm.At())
                                : QStringLiteral("127.0.0.1:%1").arg(vx::test::FreeTcpPort());
    QVERIFY(RunEditor(env, 0, false, [&](MailServerForm& d) {
      Edit(d, "Edit2")->setText(host);
      Control<QComboBox>(d, "ComboBox1")->setCurrentIndex(0);
      Click(d, "Button3");
      QVERIFY(d.isVisible());
      Edit(d, "Edit1")->setText(QStringLiteral("danach"));
      Click(d, "Button1");
    }));
    QCOMPARE(Messages::Shown(), QStringList{QStringLiteral("Fehler beim versenden!")});
    QCOMPARE(env.ctx.konfig.MailServer[0].Name, std::string("danach"));
  }

  // Under a real X server: VX_SCREENSHOT_DIR (and VX_SCREENSHOT_STYLE) ask for pictures of
  // a new entry and of an existing one made wider.
  void screenshots() {
    if (vx::client::test::ScreenshotDir().isEmpty()) QSKIP("no VX_SCREENSHOT_DIR");
    const QString look =
        qEnvironmentVariable("VX_SCREENSHOT_STYLE", QString::fromLatin1(kDefaultStyle));
    QVERIFY(ApplyStyle(*qApp, look));
    {
      MainWindowEnv env;
      RunEditor(env, -1, false, [&](MailServerForm& d) {
        vx::client::test::Screenshot(d, QStringLiteral("mailserver-neu-") + look);
        Click(d, "Button2");
      });
    }
    {
      MainWindowEnv env;
      env.ctx.konfig.MailServer = {Stored("Intern")};
      RunEditor(env, 0, false, [&](MailServerForm& d) {
        d.resize(d.width() + 250, d.height() + 60);
        vx::client::test::Screenshot(d, QStringLiteral("mailserver-wide-") + look);
        Click(d, "Button2");
      });
    }
    ApplyStyle(*qApp, QString::fromLatin1(kSystemStyle));
  }
};

QTEST_MAIN(MailServerTest)
#include "mailserver_test.moc"
