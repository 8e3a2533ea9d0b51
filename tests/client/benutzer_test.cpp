// The user editor (TForm20): placeholders, the active box and the two rights, the accept
// checks in their order, new, change and copy.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "client/common/ansi.h"
#include "client/styles/styles.h"
#include "client/ui/messages.h"
#include "client/users/benutzereditor.h"
#include "client/users/benutzerform.h"
#include "mainwindow_env.h"
#include "modal.h"
#include "screenshot.h"

using namespace vx::client;
using vx::client::test::Control;
using vx::client::test::MainWindowEnv;
using vx::client::test::WhenModal;

namespace {

// Looks up the button by object name through Control and clicks it, which runs its slot at once.
void Click(QWidget& d, const char* button) {
  Control<QPushButton>(d, button)->click();
}

QLineEdit* Edit(QWidget& d, const char* name) {
  return Control<QLineEdit>(d, name);
}

QCheckBox* Box(QWidget& d, const char* name) {
  return Control<QCheckBox>(d, name);
}

// The step is registered before EditBenutzer is called because that call does not return while the
// dialog is open; the result is EditBenutzer's, true whenever the tests expect the edit to be
// stored.
bool RunEditor(MainWindowEnv& env, int index, bool duplicate,
               std::function<void(BenutzerForm&)> step) {
  WhenModal<BenutzerForm>(std::move(step));
  return EditBenutzer(env.ctx, index, duplicate);
}

// The defaults give an active account with only the Pultaris right; the fourth field is the
// description that appears in Edit1.
vx::TBenutzer Account(const char* user, const char* aktiv = "X", const char* bits = ";pultaris;") {
  return {aktiv, user, "Geheim", std::string("Konto ") + user, bits};
}

}  // namespace

class BenutzerTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    vx::client::test::Watch().all_ran = true;
    // Messages are collected between BeginScript and EndScript so that Messages::Shown can report
    // them.
    Messages::BeginScript();
  }
  void cleanup() {
    Messages::EndScript();
    QVERIFY2(vx::client::test::Watch().all_ran, "a dialog step missed its window or left it open");
  }

  // A new account: placeholders, nothing checked; the description never entered stays
  // "Bezeichnung", the name entered loses its placeholder.
  void newAccount() {
    MainWindowEnv env;
    QVERIFY(RunEditor(env, -1, false, [](BenutzerForm& d) {
      QCOMPARE(d.windowTitle(), QStringLiteral("Benutzer"));
      QCOMPARE(Control<QPushButton>(d, "Button1")->text(), QStringLiteral("Hinzufügen"));
      QCOMPARE(Edit(d, "Edit1")->text(), QStringLiteral("Bezeichnung"));
      QCOMPARE(Edit(d, "Edit2")->text(), QStringLiteral("Benutzername"));
      QCOMPARE(Edit(d, "Edit3")->text(), QStringLiteral("Passwort"));
      QCOMPARE(Edit(d, "Edit3")->echoMode(), QLineEdit::Password);
      QVERIFY(Edit(d, "Edit1")->font().italic() && Edit(d, "Edit2")->font().italic());
      // The active box starts italic like the placeholders, while the password box does not.
      QVERIFY(Box(d, "CheckBox1")->font().italic());
      QVERIFY(!Edit(d, "Edit3")->font().italic());
      QCOMPARE(Control<QGroupBox>(d, "GroupBox1")->title(), QStringLiteral("Berechtigung"));
      QCOMPARE(Box(d, "CheckBox2")->text(), QStringLiteral("Anmeldung am \"Pultaris\"."));
      QCOMPARE(Box(d, "CheckBox3")->text(),
               QStringLiteral("Anmeldung an der Webseite/App-Schnittstelle"));
      for (const char* b : {"CheckBox1", "CheckBox2", "CheckBox3"})
        QVERIFY(!Box(d, b)->isChecked());
      // Focusing the name box clears its placeholder text and italic font, which the next two
      // checks rely on.
      Edit(d, "Edit2")->setFocus();
      QVERIFY(Edit(d, "Edit2")->text().isEmpty());
      QVERIFY(!Edit(d, "Edit2")->font().italic());
      QTest::keyClicks(Edit(d, "Edit2"), QStringLiteral("j"));
      // Typing and inserting both count as user input; together they give a name with a non-ASCII
      // letter that must be stored in its ANSI form.
      Edit(d, "Edit2")->insert(QStringLiteral("örg"));
      Edit(d, "Edit3")->setText(QStringLiteral("Geheim"));
      Box(d, "CheckBox1")->setChecked(true);
      Box(d, "CheckBox3")->setChecked(true);
      Click(d, "Button1");
    }));
    QCOMPARE(env.ctx.konfig.Benutzer.size(), size_t{1});
    // Only the third rights box was checked, so the rights text names only the web server; the
    // checked first box stores "X".
    const vx::TBenutzer want = {"X", "j\xF6rg", "Geheim", "Bezeichnung", ";webserver;"};
    QVERIFY(env.ctx.konfig.Benutzer[0] == want);
  }

  // The checks in order: the name first, then the password; each puts the focus on its box.
  // Stored values are kept as typed.
  void acceptChecks_data() {
    // Each row gives the typed name and password, the expected message and the box that should get
    // the focus; an empty message and focus mean acceptance.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("passwort");
    QTest::addColumn<QString>("meldung");
    QTest::addColumn<QString>("focus");
    const QString ohne_name = QStringLiteral("Ein Benutzername muss eingetragen sein!");
    const QString ohne_pw = QStringLiteral("Ein Passwort muss eingetragen sein!");
    QTest::newRow("empty name, empty password") << ""
                                                << "" << ohne_name << "Edit2";
    QTest::newRow("placeholder name") << "Benutzername"
                                      << "x" << ohne_name << "Edit2";
    QTest::newRow("blank name") << "  "
                                << "x" << ohne_name << "Edit2";
    QTest::newRow("placeholder password") << "anna"
                                          << "Passwort" << ohne_pw << "Edit3";
    QTest::newRow("blank password") << "anna"
                                    << "   " << ohne_pw << "Edit3";
    // A leading blank makes the text differ from the placeholder, so it passes the check.
    QTest::newRow("blank before placeholder") << "anna"
                                              << " Passwort"
                                              << ""
                                              << "";
    // The blank-name row fails while this one passes, so only a name made of nothing but blanks is
    // refused.
    QTest::newRow("blank around the name") << " anna "
                                           << "x"
                                           << ""
                                           << "";
  }
  void acceptChecks() {
    QFETCH(QString, name);
    QFETCH(QString, passwort);
    QFETCH(QString, meldung);
    QFETCH(QString, focus);
    MainWindowEnv env;
    // A known record at index 0 lets a refused edit be checked against it unchanged.
    env.ctx.konfig.Benutzer = {Account("alt")};
    const bool accepted = RunEditor(env, 0, false, [&](BenutzerForm& d) {
      Edit(d, "Edit2")->setText(name);
      Edit(d, "Edit3")->setText(passwort);
      Click(d, "Button1");
      // A refused accept leaves the dialog open, so Button2 has to close it or the modal step
      // never finishes.
      if (!meldung.isEmpty()) {
        QVERIFY(d.isVisible());
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        Click(d, "Button2");
      }
    });
    // A row with no message expects acceptance, and then no message at all was shown.
    QCOMPARE(accepted, meldung.isEmpty());
    QCOMPARE(Messages::Shown(), meldung.isEmpty() ? QStringList() : QStringList{meldung});
    if (accepted) {
      // The stored name and password are the typed texts converted by ToAnsi.
      QCOMPARE(env.ctx.konfig.Benutzer[0].User, ToAnsi(name));
      QCOMPARE(env.ctx.konfig.Benutzer[0].Password, ToAnsi(passwort));
    } else {
      QVERIFY(env.ctx.konfig.Benutzer[0] == Account("alt"));
    }
  }

  // What the boxes show for a stored account and what comes back unchanged or rewritten.
  void storedAccount_data() {
    QTest::addColumn<QByteArray>("aktiv");
    QTest::addColumn<QByteArray>("bits");
    QTest::addColumn<bool>("aktiv_box");
    QTest::addColumn<bool>("pultaris");
    QTest::addColumn<bool>("web");
    QTest::addColumn<QByteArray>("saved_aktiv");
    QTest::addColumn<QByteArray>("saved_bits");
    QTest::newRow("both rights") << QByteArray("X") << QByteArray(";pultaris;;webserver;") << true
                                 << true << true << QByteArray("X")
                                 << QByteArray(";pultaris;;webserver;");
    // Rights are written back in a fixed order, Pultaris first, whatever order they were stored
    // in.
    QTest::newRow("web before client")
        << QByteArray("X") << QByteArray(";webserver;;pultaris;") << true << true << true
        << QByteArray("X") << QByteArray(";pultaris;;webserver;");
    QTest::newRow("only web") << QByteArray("X") << QByteArray(";webserver;") << true << false
                              << true << QByteArray("X") << QByteArray(";webserver;");
    // Only an upper-case X marks the account active; a lower-case one shows as unchecked and is
    // saved as empty.
    QTest::newRow("lower-case x") << QByteArray("x") << QByteArray(";pultaris;") << false << true
                                  << false << QByteArray("") << QByteArray(";pultaris;");
    // Text without the semicolon-framed tokens checks no rights box, and saving drops it
    // completely.
    QTest::newRow("no rights, other text")
        << QByteArray("") << QByteArray("pultaris;admin") << false << false << false
        << QByteArray("") << QByteArray("");
  }
  void storedAccount() {
    QFETCH(QByteArray, aktiv);
    QFETCH(QByteArray, bits);
    QFETCH(bool, aktiv_box);
    QFETCH(bool, pultaris);
    QFETCH(bool, web);
    QFETCH(QByteArray, saved_aktiv);
    QFETCH(QByteArray, saved_bits);
    MainWindowEnv env;
    env.ctx.konfig.Benutzer = {Account("anna", aktiv.constData(), bits.constData())};
    QVERIFY(RunEditor(env, 0, false, [&](BenutzerForm& d) {
      QCOMPARE(Control<QPushButton>(d, "Button1")->text(), QStringLiteral("Übernehmen"));
      QCOMPARE(Edit(d, "Edit1")->text(), QStringLiteral("Konto anna"));
      QCOMPARE(Edit(d, "Edit3")->text(), QStringLiteral("Geheim"));
      QVERIFY(!Edit(d, "Edit1")->font().italic());
      QCOMPARE(Box(d, "CheckBox1")->isChecked(), aktiv_box);
      QCOMPARE(Box(d, "CheckBox2")->isChecked(), pultaris);
      QCOMPARE(Box(d, "CheckBox3")->isChecked(), web);
      // Return in the description box accepts the dialog like Button1, so RunEditor must return
      // true.
      QTest::keyClick(Edit(d, "Edit1"), Qt::Key_Return);
    }));
    const vx::TBenutzer& b = env.ctx.konfig.Benutzer[0];
    QCOMPARE(b.aktiv, saved_aktiv.toStdString());
    QCOMPARE(b.Berechtigungsbits, saved_bits.toStdString());
    QCOMPARE(b.User, std::string("anna"));
  }

  // A copy with the same name is accepted and appended; the original stays. Escape cancels.
  void copyAndCancel() {
    MainWindowEnv env;
    env.ctx.konfig.Benutzer = {Account("anna")};
    // With duplicate set, the edited record is appended as a new entry instead of replacing index
    // 0.
    QVERIFY(RunEditor(env, 0, true, [](BenutzerForm& d) { Click(d, "Button1"); }));
    QCOMPARE(env.ctx.konfig.Benutzer.size(), size_t{2});
    QVERIFY(env.ctx.konfig.Benutzer[0] == Account("anna"));
    QVERIFY(env.ctx.konfig.Benutzer[1] == Account("anna"));
    // Escape discards the unchecked box: the copy at index 1 must still compare equal to the
    // original afterwards.
    QVERIFY(!RunEditor(env, 1, false, [](BenutzerForm& d) {
      Box(d, "CheckBox1")->setChecked(false);
      QTest::keyClick(Edit(d, "Edit1"), Qt::Key_Escape);
    }));
    // Closing the window of a new account counts as a cancel and appends nothing.
    QVERIFY(!RunEditor(env, -1, false, [](BenutzerForm& d) { d.close(); }));
    QCOMPARE(env.ctx.konfig.Benutzer.size(), size_t{2});
    QVERIFY(env.ctx.konfig.Benutzer[1] == Account("anna"));
  }

  void keyboard() {
    MainWindowEnv env;
    int help = 0;
    // Counts calls so the test can prove that F1 reaches the context's help hook exactly once.
    env.ctx.show_help = [&help] { ++help; };
    RunEditor(env, -1, false, [](BenutzerForm& d) {
      QTest::keyClick(&d, Qt::Key_F1);
      // The tab order starting at Edit1 must run through these seven controls.
      QCOMPARE(vx::client::test::TabChain(Edit(d, "Edit1"), 7),
               (QStringList{"Edit2", "Edit3", "CheckBox1", "CheckBox2", "CheckBox3", "Button1",
                            "Button2"}));
      for (const char* label : {"Label1", "Label2", "Label3", "Label4"}) {
        // Each label needs a buddy so that its mnemonic moves the focus to an input.
        QVERIFY2(Control<QLabel>(d, label)->buddy() != nullptr, label);
      }
      Click(d, "Button2");
    });
    QCOMPARE(help, 1);
  }

  // Under a real X server: VX_SCREENSHOT_DIR (and VX_SCREENSHOT_STYLE) ask for pictures of
  // a new account and of an existing one made wider.
  void screenshots() {
    // Without a target directory the test is skipped rather than failed.
    if (vx::client::test::ScreenshotDir().isEmpty()) QSKIP("no VX_SCREENSHOT_DIR");
    const QString look =
        qEnvironmentVariable("VX_SCREENSHOT_STYLE", QString::fromLatin1(kDefaultStyle));
    // The style named by VX_SCREENSHOT_STYLE, or the default, must apply before any picture is
    // taken.
    QVERIFY(ApplyStyle(*qApp, look));
    {
      MainWindowEnv env;
      RunEditor(env, -1, false, [&](BenutzerForm& d) {
        vx::client::test::Screenshot(d, QStringLiteral("benutzer-neu-") + look);
        Click(d, "Button2");
      });
    }
    {
      MainWindowEnv env;
      env.ctx.konfig.Benutzer = {Account("anna", "X", ";pultaris;;webserver;")};
      RunEditor(env, 0, false, [&](BenutzerForm& d) {
        // The dialog is enlarged by 250 by 60 pixels so the picture shows how its layout
        // stretches.
        d.resize(d.width() + 250, d.height() + 60);
        vx::client::test::Screenshot(d, QStringLiteral("benutzer-wide-") + look);
        Click(d, "Button2");
      });
    }
    // The system style is restored so that later tests in this process run with the usual look.
    ApplyStyle(*qApp, QString::fromLatin1(kSystemStyle));
  }
};

// QTEST_MAIN creates the application and runs every private slot, with init before and cleanup
// after each test.
QTEST_MAIN(BenutzerTest)
#include "benutzer_test.moc"
