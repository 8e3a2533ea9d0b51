// The one-line mail target of the event editor.
#include <QtTest>

#include "client/eventeditor/mailzieltext.h"

using namespace vx::client;

class MailZielTextTest : public QObject {
  Q_OBJECT
 private slots:
  // Each row gives a server count, the chosen server index as text, the recipient list and the
  // line MailZielText should return; "-1" turns the target off whether or not any servers exist.
  void text_data() {
    QTest::addColumn<int>("servers");
    QTest::addColumn<QString>("num");
    QTest::addColumn<QString>("an");
    QTest::addColumn<QString>("text");
    QTest::newRow("off without servers") << 0 << "-1"
                                         << "a@x.test;"
                                         << "ABGESCHALTET";
    QTest::newRow("off with servers") << 2 << "-1"
                                      << "a@x.test;"
                                      << "ABGESCHALTET";
    // Index 0 with an empty server list reports that no mail server exists instead of naming one.
    QTest::newRow("no server") << 0 << "0"
                               << "a@x.test;"
                               << "kein Mailserver vorhanden";
    QTest::newRow("second") << 2 << "1"
                            << "a@x.test;b@x.test;"
                            << "Zwei -> \"a@x.test;b@x.test;\"";
    // An index past the end, text that is no number, or a value below -1 each fall back to naming
    // the first server.
    QTest::newRow("beyond the list names the first") << 1 << "7"
                                                     << "a@x.test;"
                                                     << "Eins -> \"a@x.test;\"";
    QTest::newRow("not a number names the first") << 2 << "abc"
                                                  << "a@x.test;"
                                                  << "Eins -> \"a@x.test;\"";
    QTest::newRow("below -1 names the first") << 2 << "-2"
                                              << "a@x.test;"
                                              << "Eins -> \"a@x.test;\"";
    // A recipient field of blanks only counts as empty, so the default passed as the third
    // argument is shown in brackets.
    QTest::newRow("no recipients: the default") << 2 << "0"
                                                << "  "
                                                << "Eins -> \"[std@x.test]\"";
    // The leading blank keeps " -1" from switching the target off, so the first server is named,
    // and the empty recipient field brings in the default.
    QTest::newRow("-1 with a blank is a number") << 2 << " -1"
                                                 << ""
                                                 << "Eins -> \"[std@x.test]\"";
  }
  void text() {
    QFETCH(int, servers);
    QFETCH(QString, num);
    QFETCH(QString, an);
    QFETCH(QString, text);
    vx::TMailServerListe liste;
    const char* names[] = {"Eins", "Zwei"};
    // Names come from the two-entry array, so no row may ask for more than two servers; the other
    // fields are the same for every server.
    for (int i = 0; i < servers; ++i) liste.push_back({names[i], "h", "", "", "SMTP", ""});
    // The third argument is the recipient shown when the list is blank.
    QCOMPARE(MailZielText({num, an}, liste, QStringLiteral("std@x.test")), text);
  }

  // Server names are CP1252 in the configuration and shown as such.
  void umlautName() {
    // The name's bytes are CP1252, and the expected text shows that MailZielText converts them for
    // display.
    vx::TMailServerListe liste{{"B\xFCro", "h", "", "", "SMTP", ""}};
    QCOMPARE(MailZielText({QStringLiteral("0"), QStringLiteral("a@x.test;")}, liste, {}),
             QStringLiteral("Büro -> \"a@x.test;\""));
  }
};

QTEST_MAIN(MailZielTextTest)
#include "mailzieltext_test.moc"
