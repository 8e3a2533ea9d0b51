// The ";" forms of mail texts and recipients both ways, and the server entry a stored number
// selects.
#include <QtTest>

#include "client/mailtexts/mailtextconv.h"

using namespace vx::client;

class MailTextConvTest : public QObject {
  Q_OBJECT
 private slots:
  // Stored mail text to editor text: each row expects every ";" to become one CR LF, one for one,
  // so ";;" gives an empty line and a trailing ";" gives a trailing break, while text without ";"
  // passes through as it is.
  void mailTextShown_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("no break") << "<b>x</b>"
                              << "<b>x</b>";
    QTest::newRow("two lines") << "a;b"
                               << "a\r\nb";
    QTest::newRow("empty line kept") << "a;;b"
                                     << "a\r\n\r\nb";
    QTest::newRow("trailing") << "a;b;"
                              << "a\r\nb\r\n";
    QTest::newRow("only separator") << ";"
                                    << "\r\n";
  }
  void mailTextShown() {
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QCOMPARE(MailTextAnzeige(stored), shown);
  }

  // What a multi-line field holds (with LF as the widget gives it, or CR LF) and what is stored.
  void mailTextFromBody_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("stored");
    QTest::newRow("empty field") << ""
                                 << "";
    // Every stored line ends in ";", so a single line "a" stores as "a;" even though the field
    // held no line break.
    QTest::newRow("one line") << "a"
                              << "a;";
    QTest::newRow("two lines") << "a\nb"
                               << "a;b;";
    // The field's last break ends the last line rather than opening a new one, so "a\nb\n" and
    // "a\nb" store alike; only a second break, as in the "a\n\n" row, adds an empty line.
    QTest::newRow("final break adds no line") << "a\nb\n"
                                              << "a;b;";
    QTest::newRow("CR LF") << "a\r\nb\r\n"
                           << "a;b;";
    QTest::newRow("empty line kept") << "a\n\nb"
                                     << "a;;b;";
    QTest::newRow("empty line at the end") << "a\n\n"
                                           << "a;;";
    QTest::newRow("one empty line") << "\n"
                                    << ";";
    // A ";" typed into a body is kept as it is, so the next opening shows it as a line break.
    QTest::newRow("typed separator stays") << "x;y"
                                           << "x;y;";
  }
  void mailTextFromBody() {
    QFETCH(QString, field);
    QFETCH(QString, stored);
    QCOMPARE(MailTextAusMemo(field), stored);
  }

  // Opening and accepting unchanged, twice: the first accept may add the trailing ";", the
  // second changes nothing more.
  void bodyRoundTripSettles_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("afterFirst");
    QTest::newRow("two lines") << "first;second"
                               << "first;second;";
    QTest::newRow("already settled") << "first;second;"
                                     << "first;second;";
    QTest::newRow("double separator") << "a;;b"
                                      << "a;;b;";
    QTest::newRow("empty") << ""
                           << "";
    // ";;" opens as two breaks, an empty line plus its end, and stores back as ";;" with nothing
    // added.
    QTest::newRow("only separators") << ";;"
                                     << ";;";
  }
  void bodyRoundTripSettles() {
    QFETCH(QString, stored);
    QFETCH(QString, afterFirst);
    // Worked example: "first;second" shows as "first\r\nsecond", which stores as "first;second;";
    // that shows with a trailing CR LF, which counts as the end of the last line, so the second
    // pass gives back the same text.
    const QString first = MailTextAusMemo(MailTextAnzeige(stored));
    QCOMPARE(first, afterFirst);
    QCOMPARE(MailTextAusMemo(MailTextAnzeige(first)), first);
  }

  // GespeicherteForm is for the one-line subject: no trailing ";" is added, CR LF and a lone CR
  // each become ";", and a lone LF is removed, so "a\nb" stores as "ab".
  void oneLineField_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("stored");
    QTest::newRow("plain") << "Alarm %SENSORNAME%"
                           << "Alarm %SENSORNAME%";
    QTest::newRow("no trailing separator") << "x;y"
                                           << "x;y";
    QTest::newRow("CR LF") << "a\r\nb"
                           << "a;b";
    QTest::newRow("LF alone dropped") << "a\nb"
                                      << "ab";
    QTest::newRow("CR alone") << "a\rb"
                              << "a;b";
  }
  void oneLineField() {
    QFETCH(QString, field);
    QFETCH(QString, stored);
    QCOMPARE(GespeicherteForm(field), stored);
    // A subject opens with its ";" as line breaks and reads back unchanged.
    QCOMPARE(GespeicherteForm(MailTextAnzeige(stored)), stored);
  }

  // Unlike mail texts, runs of separators in recipients shrink by one when shown: ";;" gives a
  // single break, ";;;" keeps one empty line.
  void recipientsShown_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("two") << "a@x.de;b@y.de;"
                         << "a@x.de\r\nb@y.de\r\n";
    QTest::newRow("double merged") << "a@x.de;;b@y.de;"
                                   << "a@x.de\r\nb@y.de\r\n";
    QTest::newRow("no final separator") << "a@x.de"
                                        << "a@x.de";
    QTest::newRow("triple leaves one empty line") << "a;;;b"
                                                  << "a\r\n\r\nb";
  }
  void recipientsShown() {
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QCOMPARE(EmpfaengerAnzeige(stored), shown);
  }

  // Each stored address ends in ";"; one empty line between addresses is dropped, but of two empty
  // lines only one merges, so "a\n\n\nb" keeps ";;", and a typed ";;" shrinks to one ";".
  void recipientsFromField_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("stored");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("one") << "a@x.de"
                         << "a@x.de;";
    QTest::newRow("two") << "a@x.de\nb@y.de"
                         << "a@x.de;b@y.de;";
    QTest::newRow("empty line between") << "a@x.de\n\nb@y.de"
                                        << "a@x.de;b@y.de;";
    QTest::newRow("final break") << "a@x.de\nb@y.de\n"
                                 << "a@x.de;b@y.de;";
    QTest::newRow("two empty lines merge only once") << "a\n\n\nb"
                                                     << "a;;b;";
    QTest::newRow("typed double separator") << "a;;b"
                                            << "a;b;";
  }
  void recipientsFromField() {
    QFETCH(QString, field);
    QFETCH(QString, stored);
    QCOMPARE(EmpfaengerAusMemo(field), stored);
  }

  // Entry 0 is the off entry and entries 1 to servers are the servers, so a stored number n
  // selects n+1 when 0 <= n < servers and 0 otherwise. Text that is not an int, including empty
  // text and a number beyond int range, counts as 0, e.g. "abc" with one server selects entry 1.
  void serverEntry_data() {
    QTest::addColumn<QString>("num");
    QTest::addColumn<int>("servers");
    QTest::addColumn<int>("entry");
    QTest::newRow("second of two") << "1" << 2 << 2;
    QTest::newRow("past the end") << "2" << 2 << 0;
    QTest::newRow("off") << "-1" << 2 << 0;
    QTest::newRow("only server") << "0" << 1 << 1;
    QTest::newRow("no number is 0") << "abc" << 1 << 1;
    QTest::newRow("empty is 0") << "" << 2 << 1;
    QTest::newRow("7 with one") << "7" << 1 << 0;
    QTest::newRow("no servers") << "0" << 0 << 0;
    QTest::newRow("negative") << "-5" << 3 << 0;
    QTest::newRow("beyond int is no number") << "99999999999" << 2 << 1;
  }
  void serverEntry() {
    QFETCH(QString, num);
    QFETCH(int, servers);
    QFETCH(int, entry);
    QCOMPARE(MailServerEintrag(num, servers), entry);
  }

  // The reverse mapping: entry 0 stores "-1", entry k stores k-1, e.g. entry 3 gives "2".
  void serverNumber() {
    QCOMPARE(MailServerNum(0), QStringLiteral("-1"));
    QCOMPARE(MailServerNum(1), QStringLiteral("0"));
    QCOMPARE(MailServerNum(3), QStringLiteral("2"));
  }
};

QTEST_GUILESS_MAIN(MailTextConvTest)
#include "mailtextconv_test.moc"
