// The first-run setup: its checks in order, the dialog's keyboard and placeholder habits, the
// rule that it cannot be closed, and the files RunGrundeinrichtung leaves.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <functional>

#include "client/common/ansi.h"
#include "client/context/context.h"
#include "client/firstrun/firstrundialog.h"
#include "client/mainwindow/mainwindow.h"
#include "client/styles/styles.h"
#include "client/ui/messages.h"
#include "fixed_size.h"
#include "platform/profile.h"
#include "shared/konfig.h"
#include "support/tempdir.h"

using vx::client::FirstRunDialog;
using vx::client::FirstRunFeld;
using vx::client::Messages;
using vx::client::PruefeGrundeinrichtung;

// Lets FirstRunFeld serve as a QFETCH column type.
Q_DECLARE_METATYPE(FirstRunFeld)

namespace {

QLineEdit* Box(QWidget* dlg, const char* name) {
  // Looks the box up by object name; findChild gives nullptr if there is none.
  return dlg->findChild<QLineEdit*>(QString::fromLatin1(name));
}

// Focus events as a user's Tab would send them, also while the window is not active.
void Enter(QLineEdit* box) {
  // sendEvent delivers at once, so the box's focus handling has already run when the next line
  // acts on the box.
  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(box, &in);
}
void Leave(QLineEdit* box) {
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(box, &out);
}

// Types the answers into the open first-run dialog as a user would and presses Enter in the
// recipient box, as soon as the dialog runs modally.
void AnswerWhenShown(const QString& name, const QString& password, const QString& mail) {
  // A zero timer fires once an event loop runs, which is inside the dialog's modal loop. Until the
  // dialog is the active modal widget, the lambda schedules itself again.
  QTimer::singleShot(0, [=] {
    auto* dlg = qobject_cast<FirstRunDialog*>(QApplication::activeModalWidget());
    if (dlg == nullptr) return AnswerWhenShown(name, password, mail);
    // Entering the name box clears its placeholder, so the inserted name replaces nothing; leaving
    // it then keeps the typed name.
    Enter(Box(dlg, "Edit1"));
    Box(dlg, "Edit1")->insert(name);  // typed; keyClicks knows no umlauts
    Leave(Box(dlg, "Edit1"));
    for (const char* pw : {"Edit2", "Edit3"}) {
      // Select-all followed by insert replaces the masked placeholder text instead of appending to
      // it.
      Box(dlg, pw)->selectAll();
      Box(dlg, pw)->insert(password);
    }
    // Entering clears the sample address before the keystrokes; Return in this box acts as the
    // accept button.
    Enter(Box(dlg, "Edit4"));
    QTest::keyClicks(Box(dlg, "Edit4"), mail);
    QTest::keyClick(Box(dlg, "Edit4"), Qt::Key_Return);
  });
}

vx::TClientKonfig ReadBack(const vx::test::TempDir& dir) {
  vx::TClientKonfig k;
  // Reads every section into a fresh configuration; the call's result is not checked here.
  vx::ClientReadKonfig(dir.path(), vx::KonfigBereich::kAlles, k);
  return k;
}

std::string KonfigValue(const vx::test::TempDir& dir, const char* section, const char* key) {
  // The default <missing> tells an absent key apart from an empty value.
  return vx::ClientReadKonfigValue(dir.path(), section, key, "<missing>");
}

}  // namespace

class FirstRunTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { Messages::BeginScript(); }
  void cleanup() { Messages::EndScript(); }

  void checksInOrder_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("placeholder");
    QTest::addColumn<QString>("pw");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<QString>("mail");
    QTest::addColumn<FirstRunFeld>("feld");
    QTest::addColumn<QString>("meldung");
    const QString name = QStringLiteral("Bitte Benutzernamen angeben!");
    const QString pw = QStringLiteral("Bitte Passwort angeben!");
    const QString rep = QStringLiteral("Passwortwiederholung stimmt nicht!");
    const QString mail = QStringLiteral("Bitte gültige Mailadresse angeben!");
    auto row = [](const char* tag, QString n, bool ph, QString p, QString r, QString m,
                  FirstRunFeld f,
                  QString text) { QTest::newRow(tag) << n << ph << p << r << m << f << text; };
    // Everything wrong at once: the name is reported first, then each in turn.
    row("all wrong", "", false, "", "x", "", FirstRunFeld::kName, name);
    // With the placeholder flag set, Benutzer is refused. Typed by hand, the same text passes, and
    // so does a single blank, so the name is not trimmed.
    row("placeholder name", "Benutzer", true, "a", "a", "a@b.c", FirstRunFeld::kName, name);
    row("typed Benutzer", "Benutzer", false, "a", "a", "a@b.c", FirstRunFeld::kNone, "");
    row("blank name passes", " ", false, "a", "a", "a@b.c", FirstRunFeld::kNone, "");
    // An empty password or the literal Passwort is refused. Lower-case passwort passes, so that
    // check is case-sensitive.
    row("empty pw", "chef", false, "", "", "a@b.c", FirstRunFeld::kPasswort, pw);
    row("pw Passwort", "chef", false, "Passwort", "Passwort", "a@b.c", FirstRunFeld::kPasswort, pw);
    row("pw passwort", "chef", false, "passwort", "passwort", "a@b.c", FirstRunFeld::kNone, "");
    // The repeat is compared case-sensitively and is reported before this row's empty mail.
    row("repeat differs", "chef", false, "geheim", "Geheim", "", FirstRunFeld::kWiederholung, rep);
    // Refused mails: empty, the sample address, no dot, no @, @ first, dot first.
    row("mail empty", "chef", false, "g", "g", "", FirstRunFeld::kMailAn, mail);
    row("mail sample", "chef", false, "g", "g", "name@beispiel.de", FirstRunFeld::kMailAn, mail);
    row("mail no dot", "chef", false, "g", "g", "chef@localhost", FirstRunFeld::kMailAn, mail);
    row("mail no at", "chef", false, "g", "g", "chef.example.org", FirstRunFeld::kMailAn, mail);
    row("mail at first", "chef", false, "g", "g", "@example.org", FirstRunFeld::kMailAn, mail);
    row("mail dot first", "chef", false, "g", "g", ".chef@example.org", FirstRunFeld::kMailAn,
        mail);
    // These pass: the dot may stand before the @, and one character on each side is enough, even
    // with the dot last.
    row("dot before at", "chef", false, "g", "g", "c.hef@x", FirstRunFeld::kNone, "");
    row("one char each", "chef", false, "g", "g", "a@b.", FirstRunFeld::kNone, "");
  }
  void checksInOrder() {
    QFETCH(QString, name);
    QFETCH(bool, placeholder);
    QFETCH(QString, pw);
    QFETCH(QString, repeat);
    QFETCH(QString, mail);
    QFETCH(FirstRunFeld, feld);
    QFETCH(QString, meldung);
    // kNone with an empty message means every check passed.
    const auto p = PruefeGrundeinrichtung(name, placeholder, pw, repeat, mail);
    QCOMPARE(p.feld, feld);
    QCOMPARE(p.meldung, meldung);
  }

  void initialContentAndPlaceholders() {
    FirstRunDialog dlg;
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Grundeinrichtung"));
    // No close button in the title bar.
    QVERIFY(!(dlg.windowFlags() & Qt::WindowCloseButtonHint));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QLineEdit* name = Box(&dlg, "Edit1");
    QLineEdit* mail = Box(&dlg, "Edit4");
    // Focus starts on the button, so the name placeholder is still in place.
    QCOMPARE(dlg.focusWidget(), dlg.findChild<QPushButton*>(QStringLiteral("Button1")));
    QCOMPARE(name->text(), QStringLiteral("Benutzer"));
    QVERIFY(name->font().italic());
    // Both password boxes hold the word Passwort as a masked placeholder.
    QCOMPARE(Box(&dlg, "Edit2")->text(), QStringLiteral("Passwort"));
    QCOMPARE(Box(&dlg, "Edit2")->echoMode(), QLineEdit::Password);
    QCOMPARE(Box(&dlg, "Edit3")->text(), QStringLiteral("Passwort"));
    QCOMPARE(Box(&dlg, "Edit3")->echoMode(), QLineEdit::Password);
    QCOMPARE(mail->text(), QStringLiteral("name@beispiel.de"));
    QVERIFY(mail->font().italic());

    // Tab into the name box empties it; leaving it empty puts the placeholder back.
    QTest::keyClick(&dlg, Qt::Key_Tab);
    QCOMPARE(dlg.focusWidget(), name);
    QCOMPARE(name->text(), QString());
    QVERIFY(!name->font().italic());
    // Moving to the recipient box empties it and puts the name placeholder back in italics.
    mail->setFocus();
    QCOMPARE(mail->text(), QString());
    QVERIFY(!mail->font().italic());
    QCOMPARE(name->text(), QStringLiteral("Benutzer"));
    QVERIFY(name->font().italic());
    // Leaving the recipient box with an empty name box restores only the name.
    name->setFocus();
    mail->setFocus();
    QCOMPARE(name->text(), QStringLiteral("Benutzer"));
    QCOMPARE(mail->text(), QString());
    // A typed name stays in normal type.
    name->setFocus();
    // Typed text counts as a real name, so leaving the box keeps chef upright.
    QTest::keyClicks(name, QStringLiteral("chef"));
    mail->setFocus();
    QCOMPARE(name->text(), QStringLiteral("chef"));
    QVERIFY(!name->font().italic());

    // A click into a password box selects all of it.
    QLineEdit* pw = Box(&dlg, "Edit2");
    // A click near the left edge of the password box. QTRY_COMPARE polls for a while, so a
    // selection made later in the event loop still counts.
    QTest::mouseClick(pw, Qt::LeftButton, {}, QPoint(5, pw->height() / 2));
    QTRY_COMPARE(pw->selectedText(), QStringLiteral("Passwort"));
  }

  // A small fixed window in every look: it keeps the size its content asks for, also after
  // a switch of the look, and a drag cannot stretch it.
  void fixedSizeInEveryLook() {
    FirstRunDialog dlg;
    // The shared helper runs the size checks in each look.
    vx::test::CheckFixedSizeInLooks(dlg);
  }

  void cannotBeClosedUntilAccepted() {
    FirstRunDialog dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QTest::keyClick(&dlg, Qt::Key_Escape);
    // Escape does nothing, and close() refuses by returning false, so the dialog stays up with
    // result 0.
    QVERIFY(!dlg.close());
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.result(), 0);
  }

  // Enter in the password, repeat and recipient boxes acts as the button; in the name box it
  // only moves on.
  void enterHandling() {
    FirstRunDialog dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QLineEdit* name = Box(&dlg, "Edit1");
    QLineEdit* pw = Box(&dlg, "Edit2");
    QLineEdit* rep = Box(&dlg, "Edit3");
    QLineEdit* mail = Box(&dlg, "Edit4");
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("chef"));
    // Return in the name box shows no message and moves focus to the password box.
    QTest::keyClick(name, Qt::Key_Return);
    QVERIFY(Messages::Shown().isEmpty());
    QCOMPARE(dlg.focusWidget(), pw);

    // The box still holds its placeholder, refused as Passwort. Focus stays and the text is
    // selected, so the next keystrokes replace it.
    QTest::keyClick(pw, Qt::Key_Return);
    QCOMPARE(Messages::Shown(), QStringList{"Bitte Passwort angeben!"});
    QCOMPARE(dlg.focusWidget(), pw);
    QCOMPARE(pw->selectedText(), QStringLiteral("Passwort"));

    QTest::keyClicks(pw, QStringLiteral("geheim"));
    rep->setFocus();
    rep->selectAll();
    QTest::keyClicks(rep, QStringLiteral("geheimX"));
    // Key_Enter, the keypad key, acts like Return; the mismatch leaves the repeat selected for
    // retyping.
    QTest::keyClick(rep, Qt::Key_Enter);
    QCOMPARE(Messages::Shown().last(), QStringLiteral("Passwortwiederholung stimmt nicht!"));
    QCOMPARE(dlg.focusWidget(), rep);
    QCOMPARE(rep->selectedText(), QStringLiteral("geheimX"));

    QTest::keyClicks(rep, QStringLiteral("geheim"));
    mail->setFocus();
    QTest::keyClicks(mail, QStringLiteral("chef@localhost"));
    // chef@localhost has no dot and is refused, left selected so the next address replaces it.
    QTest::keyClick(mail, Qt::Key_Return);
    QCOMPARE(Messages::Shown().last(), QStringLiteral("Bitte gültige Mailadresse angeben!"));
    QCOMPARE(mail->selectedText(), QStringLiteral("chef@localhost"));
    QVERIFY(dlg.isVisible());

    QTest::keyClicks(mail, QStringLiteral("chef@site.test"));
    // With all four fields valid, Return accepts: no fourth message, result Accepted and the
    // window hidden.
    QTest::keyClick(mail, Qt::Key_Return);
    QCOMPARE(Messages::Shown().size(), 3);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(!dlg.isVisible());
    // The accessors return the typed values, not placeholders.
    QCOMPARE(dlg.UserName(), QStringLiteral("chef"));
    QCOMPARE(dlg.Password(), QStringLiteral("geheim"));
    QCOMPARE(dlg.MailAn(), QStringLiteral("chef@site.test"));
  }

  void emptyDirectoryGetsThreeFiles() {
    vx::test::TempDir dir;
    vx::client::ClientContext ctx;
    ctx.base_dir = QString::fromStdString(dir.path());
    vx::client::MainWindow main(ctx);
    FirstRunDialog dlg;
    // Scheduled before RunGrundeinrichtung opens the dialog modally. The name has an umlaut; the
    // password has a blank and a ß.
    AnswerWhenShown(QStringLiteral("Jürgen"), QStringLiteral("pa ß"),
                    QStringLiteral("it@site.test"));
    // An empty directory asks no question, so the only message is the completion notice.
    vx::client::RunGrundeinrichtung(ctx, main, dlg);

    QCOMPARE(Messages::Shown(), QStringList{"Grundeinrichtung abgeschlossen..."});
    const vx::TClientKonfig k = ReadBack(dir);
    const vx::TBenutzerListe expected = {
        {"X", "J\xFCrgen", "pa \xDF", "Adminuser", ";pultaris;;webserver;"}};
    QVERIFY(k.Benutzer == expected);
    QVERIFY(k.Events.empty());
    QVERIFY(k.MailServer.empty());
    // Events.cfg is created even with no events.
    QVERIFY(QFile::exists(ctx.base_dir + "Events.cfg"));
    QCOMPARE(KonfigValue(dir, "Main", "MailNachStandard"), std::string("it@site.test"));
    // The new user is also recorded as start user in the Temp section.
    QCOMPARE(KonfigValue(dir, "Temp", "StartUserName"), std::string("J\xFCrgen"));
    // The other main settings are the defaults.
    QCOMPARE(k.Standortname, std::string("Standort 1"));
    QCOMPARE(k.HTTPPort, uint16_t{9999});
    QCOMPARE(k.Intervall_Minuten, 1);
    // The memory matches the files.
    QVERIFY(ctx.konfig.Benutzer == expected);
  }

  // An installer's "/initinstall" over an existing installation: Ja keeps events, mail
  // servers and settings; Nein starts from the defaults. Users are replaced either way.
  void existingData_data() {
    QTest::addColumn<bool>("keep");
    QTest::newRow("Ja") << true;
    QTest::newRow("Nein") << false;
  }
  void existingData() {
    QFETCH(bool, keep);
    vx::test::TempDir dir;
    vx::TClientKonfig old;
    old.Standortname = "Haus 7";
    old.MailNachStandard = "alt@site.test";
    old.Intervall_Minuten = 5;
    // An old configuration filled in every section, with one user to be replaced.
    old.MailServer = {{"Relay", "127.0.0.1:2525", "", "", "SMTP", "von@site.test"}};
    vx::TEvent e;
    e.aktiv = true;
    e.Name = "Router";
    e.Befehl = "CheckPing";
    e.Param1 = "127.0.0.1";
    old.Events = {e};
    old.Benutzer = {{"X", "alt", "altpw", "", ";pultaris;"}};
    QVERIFY(vx::ClientWriteKonfig(dir.path(), vx::KonfigBereich::kAlles, old));

    vx::client::ClientContext ctx;
    ctx.base_dir = QString::fromStdString(dir.path());
    vx::client::MainWindow main(ctx);
    FirstRunDialog dlg;
    // The scripted answer to the keep question: true for Ja, false for Nein.
    Messages::ScriptAnswer(keep);
    AnswerWhenShown(QStringLiteral("neu"), QStringLiteral("neupw"),
                    QStringLiteral("neu@site.test"));
    vx::client::RunGrundeinrichtung(ctx, main, dlg);

    // The keep question comes first, then the completion notice.
    QCOMPARE(Messages::Shown(),
             QStringList({QStringLiteral("Es sind aktuelle Benutzerdaten vorhanden (Events, "
                                         "Mailserver, Haupteinstellungen).\r\nSollen diese "
                                         "übernommen werden?"),
                          QStringLiteral("Grundeinrichtung abgeschlossen...")}));
    const vx::TClientKonfig k = ReadBack(dir);
    QCOMPARE(k.Benutzer.size(), size_t{1});
    QCOMPARE(k.Benutzer[0].User, std::string("neu"));
    QCOMPARE(k.MailNachStandard, std::string("neu@site.test"));
    QCOMPARE(KonfigValue(dir, "Temp", "StartUserName"), std::string("neu"));
    if (keep) {
      // Ja keeps the event, the server list, the site name and the 5-minute interval.
      QCOMPARE(k.Events.size(), size_t{1});
      QCOMPARE(k.Events[0].Name, std::string("Router"));
      QVERIFY(k.MailServer == old.MailServer);
      QCOMPARE(k.Standortname, std::string("Haus 7"));
      QCOMPARE(k.Intervall_Minuten, 5);
    } else {
      // Nein leaves no events or servers, with the default site name and the 1-minute interval.
      QVERIFY(k.Events.empty());
      QVERIFY(k.MailServer.empty());
      QCOMPARE(k.Standortname, std::string("Standort 1"));
      QCOMPARE(k.Intervall_Minuten, 1);
    }
  }

  // Without Konfig.cfg nothing is asked and the events that are there stay.
  void onlyEventsPresent() {
    vx::test::TempDir dir;
    vx::TClientKonfig old;
    vx::TEvent e;
    e.Name = "Platte";
    e.Befehl = "CheckDriveSpace";
    old.Events = {e};
    // Only the events section is written, so no Konfig.cfg exists.
    QVERIFY(vx::ClientWriteKonfig(dir.path(), vx::KonfigBereich::kEvents, old));
    vx::client::ClientContext ctx;
    ctx.base_dir = QString::fromStdString(dir.path());
    vx::client::MainWindow main(ctx);
    FirstRunDialog dlg;
    AnswerWhenShown(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c@d.e"));
    vx::client::RunGrundeinrichtung(ctx, main, dlg);
    // No keep question is asked without Konfig.cfg.
    QCOMPARE(Messages::Shown(), QStringList{"Grundeinrichtung abgeschlossen..."});
    const vx::TClientKonfig k = ReadBack(dir);
    QCOMPARE(k.Events.size(), size_t{1});
    QCOMPARE(k.Events[0].Name, std::string("Platte"));
  }
};

QTEST_MAIN(FirstRunTest)
#include "firstrun_test.moc"
