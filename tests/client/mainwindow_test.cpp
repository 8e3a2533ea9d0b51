// The main window's settings tab, saving and reloading, the users guard, the Update and
// About tabs, help, the style list and closing, on real files in a temp directory.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest>

#include "client/common/ansi.h"
#include "client/mainwindow/textwindow.h"
#include "client/styles/styles.h"
#include "client/ui/messages.h"
#include "mainwindow_env.h"
#include "platform/profile.h"
#include "shared/handoff.h"
#include "support/scoped_env.h"

using namespace vx::client;
using vx::client::test::Find;
using vx::client::test::MainWindowEnv;

namespace {

// Shown after a save when no restart follows.
const QString kNotRunningNote =
    QStringLiteral("Zur Übernahme der Daten muss der Dienst neu gestartet werden!");
// The same question text that the service tests expect.
const QString kRestartQuestion = QStringLiteral(
    "Zur Aktivierung der neuen Einstellungen muss der Dienst neu gestartet werden!\r\nSoll das "
    "jetzt durchgeführt werden?");

// Reads one value straight from Konfig.cfg, bypassing the window; the two marker strings tell an
// unreadable file from a missing key when a comparison fails.
std::string KonfigValue(const MainWindowEnv& env, const char* section, const char* key) {
  vx::Profile p;
  if (!vx::Profile::Load(env.Base() + "Konfig.cfg", &p).ok()) return "<unreadable>";
  return p.ReadString(section, key, "<missing>");
}

// A script of shell commands in a directory put in front of PATH.
void WriteTool(const QString& path, const QByteArray& body) {
  // The script needs owner execute permission, or a lookup through PATH could not run it; the file
  // is closed before its permissions change.
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write("#!/bin/sh\n" + body + "\n");
  f.close();
  QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

}  // namespace

// Each test builds its own MainWindowEnv, so every test starts without configuration files or
// registry entries.
class MainWindowTest : public QObject {
  Q_OBJECT
 private slots:
  // Scripting from init to cleanup records every message, which the tests read back through
  // Messages::Shown.
  void init() { Messages::BeginScript(); }
  void cleanup() { Messages::EndScript(); }

  void creationFillsCaptionTabsAndDefaults() {
    MainWindowEnv env;
    auto w = env.Open();
    QCOMPARE(w->windowTitle(), QStringLiteral("Konfiguration und Information [Pultaris V1.04]"));
    auto* pages = Find<QTabWidget>(w.get(), "PageControl1");
    QStringList tabs;
    for (int i = 0; i < pages->count(); ++i) tabs << pages->tabText(i);
    QCOMPARE(tabs, QStringList({"Haupteinstellungen", "Mailserver", "Events", "Benutzer", "Update",
                                QStringLiteral("Über")}));
    // The first tab, the main settings, is the one shown on opening.
    QCOMPARE(pages->currentIndex(), 0);
    // No file yet: the client's defaults, with the enabling rules applied.
    QCOMPARE(Find<QLineEdit>(w.get(), "EditSyslogDir")->text(), env.ctx.base_dir + "Syslogs/");
    // Syslog is off by default, so its directory box and button start disabled; base_dir ends in a
    // slash, which is why "Syslogs/" is appended without one.
    QVERIFY(!Find<QLineEdit>(w.get(), "EditSyslogDir")->isEnabled());
    QVERIFY(!Find<QPushButton>(w.get(), "ButtonSyslogDir")->isEnabled());
    QCOMPARE(Find<QLineEdit>(w.get(), "EditHttpPort")->text(), QStringLiteral("9999"));
    QVERIFY(!Find<QLineEdit>(w.get(), "EditHttpPort")->isEnabled());
    QCOMPARE(Find<QLineEdit>(w.get(), "EditHttpUrl")->text(),
             QString::fromStdString(vx::DefaultHTTPUrl()));
    QCOMPARE(Find<QLineEdit>(w.get(), "EditMainLogFile")->text(),
             env.ctx.base_dir + "VigilantixMain.log");
    QCOMPARE(Find<QLineEdit>(w.get(), "EditStandortname")->text(), QStringLiteral("Standort 1"));
    QCOMPARE(Find<QLineEdit>(w.get(), "EditIntervall")->text(), QStringLiteral("1"));
    QCOMPARE(Find<QLabel>(w.get(), "LabelAboutVersion")->text(), QStringLiteral("V1.04"));
    // Checking the box enables the port and URL at once, with no save needed.
    Find<QCheckBox>(w.get(), "CheckBoxHttp")->setChecked(true);
    QVERIFY(Find<QLineEdit>(w.get(), "EditHttpPort")->isEnabled());
    QVERIFY(Find<QLineEdit>(w.get(), "EditHttpUrl")->isEnabled());

    // A first save writes what the controls show, then the restart question follows (the
    // service is not installed, which counts as running).
    Find<QPushButton>(w.get(), "ButtonEinstellungenUebernehmen")->click();
    // Without a scripted answer the question is followed by the note, the same pair a declined
    // restart gives.
    QCOMPARE(Messages::Shown(), QStringList({kRestartQuestion, kNotRunningNote}));
    QCOMPARE(KonfigValue(env, "Main", "Standortname"), std::string("Standort 1"));
    QCOMPARE(KonfigValue(env, "HTTP", "HTTPPort"), std::string("9999"));
    // Base is base_dir as a std::string, so the stored LogDir is the default shown in the box.
    QCOMPARE(KonfigValue(env, "SYSLOG", "LogDir"), env.Base() + "Syslogs/");
  }

  // Columns: port typed, port read back, whether HTTP stays on, interval typed, interval read
  // back.
  void settingsRoundTrip_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("portBack");
    QTest::addColumn<bool>("httpBack");
    QTest::addColumn<QString>("intervall");
    QTest::addColumn<QString>("intervallBack");
    QTest::newRow("plain") << "8080"
                           << "8080" << true << "15"
                           << "15";
    // The port wraps modulo 65536: 70000 - 65536 = 4464.
    QTest::newRow("wraps at 65536") << "70000"
                                    << "4464" << true << "9999"
                                    << "9999";
    // 65501 and 65535 both come back as 9999, while 65536 in a later row wraps to 0.
    QTest::newRow("65501 is 9999") << "65501"
                                   << "9999" << true << "1"
                                   << "1";
    // An interval of 10000 comes back as 9999.
    QTest::newRow("65535 is 9999") << "65535"
                                   << "9999" << true << "10000"
                                   << "9999";
    // Port 0 leaves HTTP switched off after the reload, and interval 0 comes back as 1.
    QTest::newRow("0 switches off") << "0"
                                    << "0" << false << "0"
                                    << "1";
    // Text that is no number reads as port 0, which turns HTTP off, and as interval 1.
    QTest::newRow("text is 0") << "achtzig"
                               << "0" << false << "zehn"
                               << "1";
    // A negative interval also comes back as 1.
    QTest::newRow("65536 is 0") << "65536"
                                << "0" << false << "-5"
                                << "1";
  }
  void settingsRoundTrip() {
    QFETCH(QString, port);
    QFETCH(QString, portBack);
    QFETCH(bool, httpBack);
    QFETCH(QString, intervall);
    QFETCH(QString, intervallBack);
    MainWindowEnv env;
    {
      // The inner scope destroys the first window before the second opens, so the second can learn
      // the values only from the file.
      auto w = env.Open();
      Find<QCheckBox>(w.get(), "CheckBoxSyslog")->setChecked(true);
      // The umlaut checks that a non-ASCII path survives saving and loading.
      Find<QLineEdit>(w.get(), "EditSyslogDir")->setText(QStringLiteral("/srv/sys\u00e4logs/"));
      Find<QCheckBox>(w.get(), "CheckBoxHttp")->setChecked(true);
      Find<QLineEdit>(w.get(), "EditHttpPort")->setText(port);
      // Markup in the URL must come back word for word, not interpreted.
      Find<QLineEdit>(w.get(), "EditHttpUrl")->setText(QStringLiteral("<a href=\"x\">Status</a>"));
      Find<QLineEdit>(w.get(), "EditMainLogFile")->setText(QStringLiteral("/var/log/vx.log"));
      Find<QCheckBox>(w.get(), "CheckBoxDebugLog")->setChecked(true);
      Find<QLineEdit>(w.get(), "EditMailNachStandard")->setText(QStringLiteral("an@site.test"));
      Find<QLineEdit>(w.get(), "EditStandortname")->setText(QStringLiteral("Lager Süd"));
      Find<QLineEdit>(w.get(), "EditIntervall")->setText(intervall);
      Find<QPushButton>(w.get(), "ButtonEinstellungenUebernehmen")->click();
      // Only the last message is checked; the restart question comes before it.
      QCOMPARE(Messages::Shown().last(), kNotRunningNote);
      // The save reloads what it wrote into the controls.
      QCOMPARE(Find<QLineEdit>(w.get(), "EditHttpPort")->text(), portBack);
    }
    // The name is stored with a single CP1252 byte; the literal is split because "\xFCd" would be
    // read as one hex escape.
    QCOMPARE(KonfigValue(env, "Main", "Standortname"), std::string("Lager S\xFC"
                                                                   "d"));
    auto w = env.Open();  // a new start reads the file
    QVERIFY(Find<QCheckBox>(w.get(), "CheckBoxSyslog")->isChecked());
    QCOMPARE(Find<QLineEdit>(w.get(), "EditSyslogDir")->text(),
             QStringLiteral("/srv/sys\u00e4logs/"));
    QCOMPARE(Find<QCheckBox>(w.get(), "CheckBoxHttp")->isChecked(), httpBack);
    // The port box's enabled state follows the HTTP box after loading, just as it does on a click.
    QCOMPARE(Find<QLineEdit>(w.get(), "EditHttpPort")->isEnabled(), httpBack);
    QCOMPARE(Find<QLineEdit>(w.get(), "EditHttpPort")->text(), portBack);
    QCOMPARE(Find<QLineEdit>(w.get(), "EditHttpUrl")->text(),
             QStringLiteral("<a href=\"x\">Status</a>"));
    QCOMPARE(Find<QLineEdit>(w.get(), "EditMainLogFile")->text(),
             QStringLiteral("/var/log/vx.log"));
    QVERIFY(Find<QCheckBox>(w.get(), "CheckBoxDebugLog")->isChecked());
    QCOMPARE(Find<QLineEdit>(w.get(), "EditMailNachStandard")->text(),
             QStringLiteral("an@site.test"));
    QCOMPARE(Find<QLineEdit>(w.get(), "EditStandortname")->text(), QStringLiteral("Lager Süd"));
    QCOMPARE(Find<QLineEdit>(w.get(), "EditIntervall")->text(), intervallBack);
  }

  // Tests find controls by objectName, so every control of these kinds needs one.
  void everyControlIsNamed() {
    MainWindowEnv env;
    auto w = env.Open();
    QStringList unnamed;
    for (QWidget* c : w->findChildren<QWidget*>()) {
      const bool control = qobject_cast<QAbstractButton*>(c) || qobject_cast<QLineEdit*>(c) ||
                           qobject_cast<QLabel*>(c) || qobject_cast<QComboBox*>(c) ||
                           qobject_cast<QTreeView*>(c) || qobject_cast<QPlainTextEdit*>(c) ||
                           qobject_cast<QGroupBox*>(c) || qobject_cast<QTabWidget*>(c);
      // Parts that Qt builds inside its own controls are not ours to name.
      const bool inner =
          qobject_cast<QComboBox*>(c->parentWidget()) ||
          c->objectName().startsWith(QLatin1String("qt_")) ||
          qobject_cast<QLineEdit*>(c->parentWidget()) || c->inherits("QComboBoxPrivateContainer") ||
          (c->parentWidget() && c->parentWidget()->inherits("QComboBoxPrivateContainer"));
      // The class name and text identify an unnamed control in the failure output; the text is
      // empty for classes without a text property.
      if (control && !inner && c->objectName().isEmpty()) {
        unnamed << QString::fromLatin1(c->metaObject()->className()) + ":" +
                       c->property("text").toString();
      }
    }
    QCOMPARE(unnamed, QStringList());
  }

  void tabFollowsTheLayout() {
    MainWindowEnv env;
    auto w = env.Open();
    // Both boxes are checked first because Tab skips disabled controls, and the directory and port
    // edits would be missing from the chain.
    Find<QCheckBox>(w.get(), "CheckBoxSyslog")->setChecked(true);
    Find<QCheckBox>(w.get(), "CheckBoxHttp")->setChecked(true);
    // Thirteen presses walk the whole settings group from the syslog box to the save button.
    QCOMPARE(vx::client::test::TabChain(Find<QCheckBox>(w.get(), "CheckBoxSyslog"), 13),
             QStringList({"EditSyslogDir", "ButtonSyslogDir", "CheckBoxHttp", "EditHttpPort",
                          "EditHttpUrl", "EditMainLogFile", "ButtonMainLogFile", "CheckBoxDebugLog",
                          "EditMailNachStandard", "EditStandortname", "EditIntervall",
                          "ButtonEinstellungenNeu", "ButtonEinstellungenUebernehmen"}));
  }

  // "neu einlesen" drops unsaved changes of its area only.
  void reloadDropsUnsavedChanges() {
    MainWindowEnv env;
    auto w = env.Open();
    // The first save writes a file for the reload to read back.
    Find<QPushButton>(w.get(), "ButtonEinstellungenUebernehmen")->click();
    Find<QLineEdit>(w.get(), "EditStandortname")->setText(QStringLiteral("ungespeichert"));
    Find<QPushButton>(w.get(), "ButtonEinstellungenNeu")->click();
    // The reload brings back the saved default, dropping the unsaved text.
    QCOMPARE(Find<QLineEdit>(w.get(), "EditStandortname")->text(), QStringLiteral("Standort 1"));
  }

  void usersGuardRefusesToSave() {
    MainWindowEnv env;
    vx::TClientKonfig k;
    // Only the first user's rights carry the token that the user added later also carries, so
    // removing that user leaves no one with it.
    k.Benutzer = {{"X", "admin", "pw", "Adminuser", ";pultaris;;webserver;"},
                  {"X", "web", "pw", "Web", ";webserver;"}};
    QVERIFY(vx::ClientWriteKonfig(env.Base(), vx::KonfigBereich::kAlles, k));
    // The file's bytes are kept to show that a refused save writes nothing.
    const QByteArray before = env.ReadFile(QStringLiteral("Benutzer.cfg"));
    auto w = env.Open();
    QCOMPARE(env.ctx.konfig.Benutzer.size(), size_t{2});
    // Edits the data the users tab saves directly, not through the controls.
    env.ctx.konfig.Benutzer.erase(env.ctx.konfig.Benutzer.begin());  // the last client user
    Find<QPushButton>(w.get(), "ButtonBenutzerUebernehmen")->click();
    QCOMPARE(Messages::Shown(),
             QStringList({QStringLiteral("Benutzer können nicht gespeichert werden, weil es dann "
                                         "keinen Benutzer mehr gibt, der sich am Pultaris "
                                         "anmelden darf.")}));
    QCOMPARE(env.ReadFile(QStringLiteral("Benutzer.cfg")), before);

    // With a client user left, the save goes through and the question follows.
    env.ctx.konfig.Benutzer.push_back({"X", "neu", "pw", "Neu", ";pultaris;"});
    Find<QPushButton>(w.get(), "ButtonBenutzerUebernehmen")->click();
    // mid(1) skips the refusal message from the first attempt.
    QCOMPARE(Messages::Shown().mid(1), QStringList({kRestartQuestion, kNotRunningNote}));
    QVERIFY(env.ReadFile(QStringLiteral("Benutzer.cfg")) != before);
    vx::TBenutzerListe back;
    QVERIFY(vx::LoadBenutzer(env.Base() + "Benutzer.cfg", back));
    QCOMPARE(back.size(), size_t{2});
    // The new user comes after the remaining one, at index 1.
    QCOMPARE(QString::fromStdString(back[1].User), QStringLiteral("neu"));
  }

  void syslogFolderPicker() {
    MainWindowEnv env;
    auto w = env.Open();
    auto* box = Find<QLineEdit>(w.get(), "EditSyslogDir");
    Find<QCheckBox>(w.get(), "CheckBoxSyslog")->setChecked(true);
    // The scripted pick answers the next folder dialog, whose title is recorded in Shown like a
    // message.
    Messages::ScriptPick(QStringLiteral("/srv/logs"));
    Find<QPushButton>(w.get(), "ButtonSyslogDir")->click();
    // The picked folder gets a trailing separator.
    QCOMPARE(box->text(), QStringLiteral("/srv/logs/"));
    // Cancelled: the text stays, but always with its separator at the end.
    box->setText(QStringLiteral("/var/syslog"));
    // No pick is scripted for this click, so the dialog counts as cancelled.
    Find<QPushButton>(w.get(), "ButtonSyslogDir")->click();
    QCOMPARE(box->text(), QStringLiteral("/var/syslog/"));
    QCOMPARE(Messages::Shown(),
             QStringList({QStringLiteral("Ordner auswählen"), QStringLiteral("Ordner auswählen")}));
    // The button beside the main log does nothing.
    const QString log = Find<QLineEdit>(w.get(), "EditMainLogFile")->text();
    Find<QPushButton>(w.get(), "ButtonMainLogFile")->click();
    QCOMPARE(Find<QLineEdit>(w.get(), "EditMainLogFile")->text(), log);
    // Still two entries: the main log button opened no dialog.
    QCOMPARE(Messages::Shown().size(), 2);
  }

  void updateTab() {
    MainWindowEnv env;
    auto w = env.Open();
    QCOMPARE(Find<QLabel>(w.get(), "LabelClientVersion")->text(), QStringLiteral("V1.04"));
    // No registry key yet.
    QCOMPARE(Find<QLabel>(w.get(), "LabelServerVersion")->text(), QStringLiteral("n.e."));
    auto* history = Find<QPlainTextEdit>(w.get(), "MemoHistorie");
    QVERIFY(history->isReadOnly());
    // Without a Historie.txt, the built-in history is shown, and it includes the client's own
    // version.
    QVERIFY(history->toPlainText().contains(QStringLiteral("V1.04")));
    const QString built_in = history->toPlainText();

    // Historie.txt beside the programs wins, read as CP1252; the tab change rereads it.
    env.WriteFile(QStringLiteral("Historie.txt"), QByteArray("V9.99\r\n- gr\xFCne Lampe\r\n"));
    // Index 4 is the Update tab; switching to it rereads the file.
    Find<QTabWidget>(w.get(), "PageControl1")->setCurrentIndex(4);
    QCOMPARE(history->toPlainText(), QStringLiteral("V9.99\n- grüne Lampe\n"));
    QFile::remove(env.Path(QStringLiteral("Historie.txt")));
    // A double-click on the caption also rereads; with the file gone, the built-in text returns.
    QTest::mouseDClick(Find<QLabel>(w.get(), "LabelServerVersionCaption"), Qt::LeftButton);
    QCOMPARE(history->toPlainText(), built_in);
  }

  void helpMessages() {
    MainWindowEnv env;
    QTemporaryDir tools;
    const QString opened = tools.path() + "/opened";
    // The fake xdg-open writes its arguments to a file, so the test sees what would have been
    // opened without starting any program.
    WriteTool(tools.path() + "/xdg-open", "echo \"$@\" > '" + opened.toUtf8() + "'");
    // This xdg-mime prints nothing, so no viewer is found.
    WriteTool(tools.path() + "/xdg-mime", "exit 0");  // knows no viewer
    // The fake tools come before the system directories on PATH.
    vx::test::ScopedEnv path("PATH", tools.path().toStdString() + ":/usr/bin:/bin");
    auto w = env.Open();

    // No PDF exists yet, so only the missing-file message appears.
    w->ShowHelp();
    QCOMPARE(Messages::Shown(), QStringList({QStringLiteral("Hilfedatei ist nicht vorhanden.")}));
    env.WriteFile(QStringLiteral("Vigilantix-Hilfe.pdf"), "%PDF-1.4\n");
    // F1 in an edit box still reaches help, so the key works from anywhere in the window.
    QTest::keyClick(Find<QLineEdit>(w.get(), "EditStandortname"), Qt::Key_F1);  // F1 anywhere
    // value(1) gives an empty string when no second message exists, so the check fails cleanly
    // rather than reading past the end.
    QCOMPARE(Messages::Shown().value(1), QStringLiteral("Es ist kein Acrobat-Reader installiert."));

    // Now xdg-mime names a desktop entry, so a viewer is found.
    WriteTool(tools.path() + "/xdg-mime", "echo reader.desktop");
    w->ShowHelp();
    // Still two messages: opening the file showed none.
    QCOMPARE(Messages::Shown().size(), 2);
    auto opened_with = [&opened] {
      QFile f(opened);
      return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    };
    // The tool runs as a separate process, so the file is polled until it appears.
    QTRY_COMPARE(opened_with(), env.Path(QStringLiteral("Vigilantix-Hilfe.pdf")));
    // The About tab's addresses go the same way.
    QFile::remove(opened);
    QTest::mouseClick(Find<QLabel>(w.get(), "LabelSupportMail"), Qt::LeftButton);
    QTRY_COMPARE(opened_with(), QStringLiteral("mailto:support@ostralis.example"));
    QFile::remove(opened);
    QTest::mouseClick(Find<QLabel>(w.get(), "LabelWebseite"), Qt::LeftButton);
    QTRY_COMPARE(opened_with(), QStringLiteral("https://www.ostralis.example"));
  }

  void termsAndLicenceWindow() {
    MainWindowEnv env;
    auto w = env.Open();
    // Index 5 is the About tab.
    Find<QTabWidget>(w.get(), "PageControl1")->setCurrentIndex(5);
    QStringList seen;
    // Reads the modal text window that is open, then rejects it so the click that opened it can
    // return.
    auto read_and_close = [&seen] {
      auto* window = qobject_cast<TextWindow*>(QApplication::activeModalWidget());
      if (window == nullptr) return;
      auto* memo = Find<QPlainTextEdit>(window, "Memo1");
      // Records the title, the memo's first line and whether the memo is read-only.
      seen << window->windowTitle() << memo->toPlainText().section('\n', 0, 0)
           << (memo->isReadOnly() ? "ro" : "rw");
      window->reject();
    };
    // The click opens a modal window whose event loop blocks; a zero timer queued first fires
    // inside that loop, where the window can be read and closed.
    QTimer::singleShot(0, read_and_close);
    QTest::mouseClick(Find<QLabel>(w.get(), "LabelAGB"), Qt::LeftButton);
    // Armed again, because each single shot fires only once.
    QTimer::singleShot(0, read_and_close);
    QTest::mouseClick(Find<QLabel>(w.get(), "LabelLizenz"), Qt::LeftButton);
    QCOMPARE(seen,
             QStringList(
                 {QStringLiteral("Allgemeine Geschäftsbedingungen"),
                  QStringLiteral("Allgemeine Geschäftsbedingungen der Ostralis Systemtechnik GmbH"),
                  "ro", "Lizenzvereinbarung", QStringLiteral("Lizenzvereinbarung für Vigilantix"),
                  "ro"}));
  }

  // Every tab renders with content under the default style. With VX_SCREENSHOT_DIR set (run
  // under xvfb-run with QT_QPA_PLATFORM=xcb), the pictures are kept for a look by eye;
  // VX_SCREENSHOT_STYLE picks another style.
  void tabsRender() {
    MainWindowEnv env;
    vx::TClientKonfig k;
    // A mail server, events and users give every tab content to paint.
    k.MailServer = {{"Intern", "mail.site.test:25", "alarm", "pw", "SMTP", "vx@site.test"}};
    for (int i = 0; i < 12; ++i) {
      vx::TEvent e;
      // Every third event is inactive, so both states appear.
      e.aktiv = i % 3 != 0;
      e.Name = "Server " + std::to_string(i + 1);
      e.Befehl = i % 2 ? "CheckPing" : "TryTCPSocket";
      e.Param1 = "host" + std::to_string(i + 1) + ".site.test";
      e.Param2 = "500";
      // Failure times rise by a minute each: 60000 ms for the first event, 720000 ms for the
      // twelfth.
      e.Ausfallzeit = 60000 * (i + 1);
      k.Events.push_back(e);
    }
    k.Benutzer = {{"X", "admin", "pw", "Adminuser", ";pultaris;;webserver;"},
                  {"", "web", "pw", "Statusseite", ";webserver;"}};
    k.SyslogAktiv = true;
    k.SyslogLogDir = "/var/lib/vigilantix/Syslogs/";
    k.HTTPAktiv = true;
    k.HTTPUrl = vx::DefaultHTTPUrl();
    k.MainLogFile = "/var/lib/vigilantix/VigilantixMain.log";
    k.MailNachStandard = "technik@site.test";
    QVERIFY(vx::ClientWriteKonfig(env.Base(), vx::KonfigBereich::kAlles, k));
    // The style comes from VX_SCREENSHOT_STYLE when it is set, otherwise the default style.
    env.ctx.style_name =
        qEnvironmentVariable("VX_SCREENSHOT_STYLE", QString::fromLatin1(kDefaultStyle));
    QVERIFY(ApplyStyle(*qApp, env.ctx.style_name));
    auto w = env.Open();
    // A fixed size keeps the pictures the same from run to run.
    w->resize(900, 620);
    auto* pages = Find<QTabWidget>(w.get(), "PageControl1");
    const QString dir = qEnvironmentVariable("VX_SCREENSHOT_DIR");
    for (int i = 0; i < pages->count(); ++i) {
      pages->setCurrentIndex(i);
      QApplication::processEvents();
      const QImage image = w->grab().toImage();
      QVERIFY(!image.isNull());
      QSet<QRgb> colours;
      // Samples every third pixel in each direction, which is enough to count colours.
      for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
      }
      // More than eight colours means the tab shows content, not a blank or single-coloured page.
      QVERIFY2(colours.size() > 8, qPrintable(pages->tabText(i)));
      if (!dir.isEmpty()) QVERIFY(image.save(QStringLiteral("%1/tab%2.png").arg(dir).arg(i)));
    }
    // Puts the system style back for the tests that follow.
    ApplyStyle(*qApp, QString::fromLatin1(kSystemStyle));
  }

  // An installation directory with an umlaut: the defaults show its real name, the file
  // stores it in CP1252, and every file is found under the name the file system has.
  void umlautInstallationDirectory() {
    // QTemporaryDir replaces the XXXXXX after this part, so the directory name contains the
    // umlaut.
    MainWindowEnv env(QStringLiteral("Pr\u00fcf-"));
    // toStdString gives UTF-8, so Base holds the umlaut as its two UTF-8 bytes.
    QVERIFY(env.Base().find("Pr\303\274f-") != std::string::npos);
    {
      auto w = env.Open();
      QCOMPARE(Find<QLineEdit>(w.get(), "EditMainLogFile")->text(),
               env.ctx.base_dir + "VigilantixMain.log");
      QCOMPARE(Find<QLineEdit>(w.get(), "EditSyslogDir")->text(), env.ctx.base_dir + "Syslogs/");
      Find<QPushButton>(w.get(), "ButtonEinstellungenUebernehmen")->click();
      QCOMPARE(Messages::Shown().last(), kNotRunningNote);
    }
    // The stored path is the CP1252 form of base_dir, not the UTF-8 one.
    QCOMPARE(KonfigValue(env, "Main", "MainLogFile"),
             ToAnsi(env.ctx.base_dir) + "VigilantixMain.log");
    // In the CP1252 form the umlaut is a single byte.
    QVERIFY(ToAnsi(env.ctx.base_dir).find("Pr\374f-") != std::string::npos);
    // Writes a value with an umlaut through the context, then reads it both from the file and back
    // through the context.
    WriteKonfigValue(env.ctx, QStringLiteral("Temp"), QStringLiteral("StartUserName"),
                     QStringLiteral("J\u00fcrgen"));
    QCOMPARE(KonfigValue(env, "Temp", "StartUserName"), std::string("J\xFCrgen"));
    QCOMPARE(ReadKonfigValue(env.ctx, QStringLiteral("Temp"), QStringLiteral("StartUserName")),
             QStringLiteral("J\u00fcrgen"));
  }

  void styleChosenIsStoredOnClosing() {
    MainWindowEnv env;
    env.ctx.style_name = QString::fromLatin1(kDefaultStyle);
    auto w = env.Open();
    auto* list = Find<QComboBox>(w.get(), "ComboBoxStyle");
    QStringList names;
    for (int i = 0; i < list->count(); ++i) names << list->itemText(i);
    // The list shows StyleNames in that order, and the next checks require the order to be sorted.
    QCOMPARE(names, StyleNames());
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(names, sorted);
    QCOMPARE(list->currentText(), QString::fromLatin1(kDefaultStyle));

    // Takes the first name, or the last one when the first is the default, so the choice always
    // differs from the current style.
    const QString other =
        names.first() == QLatin1String(kDefaultStyle) ? names.last() : names.first();
    list->setCurrentIndex(static_cast<int>(names.indexOf(other)));
    // setCurrentIndex alone does not emit activated, so the signal is sent by hand.
    emit list->activated(list->currentIndex());  // what a user's choice sends
    QCOMPARE(env.ctx.style_name, other);

    QSignalSpy ending(w.get(), &MainWindow::programEnding);
    Find<QPushButton>(w.get(), "ButtonBeenden")->click();
    QCOMPARE(ending.count(), 1);
    QVERIFY(!w->isVisible());
    // Beenden writes the chosen style to the file.
    QCOMPARE(QString::fromStdString(KonfigValue(env, "Style", "Name")), other);

    // The next start selects it; a name the client does not carry selects nothing.
    MainWindowEnv again;
    // A second environment with its own directory, opened with the chosen style as if at the next
    // start.
    again.ctx.style_name = other;
    auto w2 = again.Open();
    QCOMPARE(Find<QComboBox>(w2.get(), "ComboBoxStyle")->currentText(), other);
    again.ctx.style_name = QStringLiteral("Unbekannt");
    auto w3 = again.Open();
    // An unknown name leaves the list with no selection.
    QCOMPARE(Find<QComboBox>(w3.get(), "ComboBoxStyle")->currentIndex(), -1);
    // The close box takes the same way; Escape does not close the window.
    QTest::keyClick(w3.get(), Qt::Key_Escape);
    // Escape leaves the window open.
    QVERIFY(w3->isVisible());
    QSignalSpy closing(w3.get(), &MainWindow::programEnding);
    // close() follows the same path as Beenden, emitting programEnding and storing the style.
    w3->close();
    QCOMPARE(closing.count(), 1);
    // The unknown name is stored as it stands.
    QCOMPARE(KonfigValue(again, "Style", "Name"), std::string("Unbekannt"));
    // Puts the system style back, since this test applied another.
    ApplyStyle(*qApp, QString::fromLatin1(kSystemStyle));
  }
};

QTEST_MAIN(MainWindowTest)
#include "mainwindow_test.moc"
