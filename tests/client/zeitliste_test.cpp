// The time list, the nearest entry for a stored time, and the one-line sensor text.
#include <QtTest>

#include "client/catalogue/zeitliste.h"
#include "client/mainwindow/eventfilter.h"

using namespace vx::client;

// Each test is independent: every `_data` row is one case, and each test calls `Zeitliste()`
// afresh instead of keeping a copy.
class ZeitlisteTest : public QObject {
  Q_OBJECT
 private slots:
  // The rows sample the 64 entries. Indices 0 to 4 step by one minute, 5 to 14 by five minutes, 15
  // to 19 by a quarter hour and 19 to 63 by half an hour. For example, index 20 is 2.5 × 3600000 =
  // 9000000 ms.
  void entries_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("ms");
    QTest::newRow("first") << 0 << "1 Minute" << 60000;
    QTest::newRow("4 min") << 3 << "4 Minuten" << 240000;
    QTest::newRow("5 min") << 4 << "5 Minuten" << 300000;
    QTest::newRow("10 min") << 5 << "10 Minuten" << 600000;
    QTest::newRow("55 min") << 14 << "55 Minuten" << 3300000;
    QTest::newRow("1 h") << 15 << "1 Stunde" << 3600000;
    QTest::newRow("1.25 h") << 16 << "1.25 Stunden" << 4500000;
    QTest::newRow("1.75 h") << 18 << "1.75 Stunden" << 6300000;
    QTest::newRow("2 h") << 19 << "2 Stunden" << 7200000;
    QTest::newRow("2.5 h") << 20 << "2.5 Stunden" << 9000000;
    QTest::newRow("23.5 h") << 62 << "23.5 Stunden" << 84600000;
    QTest::newRow("last") << 63 << "24 Stunden" << 86400000;
  }
  void entries() {
    QFETCH(int, index);
    QFETCH(QString, label);
    QFETCH(int, ms);
    // The size is checked in every row, so a shorter list fails before indexing.
    QCOMPARE(Zeitliste().size(), size_t{64});
    const TZeit& z = Zeitliste()[static_cast<size_t>(index)];
    QCOMPARE(QString::fromStdString(z.label), label);
    QCOMPARE(z.ms, ms);
  }

  // Each entry must be larger than the one before it, so no two share a value. The failing entry's
  // label becomes the failure message.
  void valuesRiseStrictly() {
    for (size_t i = 1; i < Zeitliste().size(); ++i) {
      QVERIFY2(Zeitliste()[i].ms > Zeitliste()[i - 1].ms, Zeitliste()[i].label.c_str());
    }
  }

  // 450000 lies exactly midway between index 4 (300000) and index 5 (600000), so a tie goes to the
  // lower index and one millisecond more tips it to 5. Values below the first entry or above the
  // last clamp to 0 or 63. 5400000 is 1.5 h, which hits index 17 exactly.
  void nearest_data() {
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<int>("index");
    QTest::newRow("zero") << qint64{0} << 0;
    QTest::newRow("negative") << qint64{-1} << 0;
    QTest::newRow("exact 5 min") << qint64{300000} << 4;
    QTest::newRow("7.5 min tie takes lower") << qint64{450000} << 4;
    QTest::newRow("just above tie") << qint64{450001} << 5;
    QTest::newRow("above 24 h") << qint64{86400001} << 63;
    QTest::newRow("int32 max") << qint64{2147483647} << 63;
    QTest::newRow("1.5 h") << qint64{5400000} << 17;
  }
  void nearest() {
    QFETCH(qint64, ms);
    QFETCH(int, index);
    QCOMPARE(NearestZeitIndex(ms), index);
  }

  // An index outside 0..63 does not clamp to an end. It yields 300000, the value at index 4.
  void indexToMs_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("ms");
    QTest::newRow("first") << 0 << 60000;
    QTest::newRow("last") << 63 << 86400000;
    QTest::newRow("below") << -1 << 300000;
    QTest::newRow("above") << 64 << 300000;
  }
  void indexToMs() {
    QFETCH(int, index);
    QFETCH(int, ms);
    QCOMPARE(ZeitIndexToMs(index), ms);
  }

  // Both fill routines replace what the list held; the repeat list is the time list shifted
  // by "[keine]".
  void fillLists() {
    // The stale "alt" entry shows the list is replaced, not appended to.
    QStringList zeiten{QStringLiteral("alt")};
    FillZeitliste(zeiten);
    QCOMPARE(zeiten.size(), 64);
    QCOMPARE(zeiten.first(), QStringLiteral("1 Minute"));
    QCOMPARE(zeiten.last(), QStringLiteral("24 Stunden"));
    // Two stale entries still end as 65: "[keine]" plus the 64 times.
    QStringList wiederholung{QStringLiteral("alt"), QStringLiteral("alt")};
    FillWiederholungsliste(wiederholung);
    QCOMPARE(wiederholung.size(), 65);
    QCOMPARE(wiederholung.first(), QStringLiteral("[keine]"));
    QCOMPARE(wiederholung.mid(1), zeiten);
  }

  // The text is the command followed by the four parameters in parentheses, separated by commas.
  // Empty parameters leave empty slots, and a parameter's spaces are kept. The command "[leer]"
  // stands alone, without parentheses.
  void sensorText() {
    vx::TEvent e;
    e.Befehl = "CheckPing";
    e.Param1 = "server1";
    e.Param2 = "500";
    QCOMPARE(SensorText(e), std::string("CheckPing(server1,500,,)"));
    e.Param4 = " x ";
    QCOMPARE(SensorText(e), std::string("CheckPing(server1,500,, x )"));
    e.Befehl = "[leer]";
    QCOMPARE(SensorText(e), std::string("[leer]"));
  }

  // The filter looks through every field of the search text, letter case ignored, the
  // CP1252 letters included; the placeholder and the empty box let everything through.
  void filter_data() {
    // Only the placeholder spelled exactly "Suchen" lets everything through; lowercase "suchen" is
    // searched for and is absent. The rows expect the active flag to read as "False", the number
    // to appear as digits, and a match that reaches across a field boundary.
    QTest::addColumn<QByteArray>("box");
    QTest::addColumn<bool>("passes");
    QTest::newRow("placeholder") << QByteArray("Suchen") << true;
    QTest::newRow("empty") << QByteArray("") << true;
    QTest::newRow("keyword lower") << QByteArray("checkping") << true;
    QTest::newRow("umlaut lower vs upper") << QByteArray("gr\xFCn") << true;
    QTest::newRow("aktiv as False") << QByteArray("false") << true;
    QTest::newRow("Ausfallzeit number") << QByteArray("120000") << true;
    QTest::newRow("across fields") << QByteArray("\rCHECK") << true;
    QTest::newRow("Suchen lower is a search") << QByteArray("suchen") << false;
    QTest::newRow("absent") << QByteArray("tcp") << false;
  }
  void filter() {
    QFETCH(QByteArray, box);
    QFETCH(bool, passes);
    // The name, command and time here are the only fields the rows rely on. The 120000 matches the
    // "Ausfallzeit number" row.
    vx::TEvent e;
    e.Name = "Router GR\xDCN";
    e.Befehl = "CheckPing";
    e.Ausfallzeit = 120000;
    // The view is built with an explicit size so that every byte of the box reaches the pattern.
    const std::string muster = EventSuchMuster(std::string_view(box.constData(), box.size()));
    QCOMPARE(EventPasstFilter(e, muster), passes);
  }
};

QTEST_MAIN(ZeitlisteTest)
#include "zeitliste_test.moc"
