// What the sensor dialog makes of an event and back, without a window: list entries chosen
// from stored parameters, the check time, the read-back per keyword, the change of type and
// the message of a sensor test.
#include <QtTest>

#include "client/common/ansi.h"
#include "client/sensordialog/sensorparams.h"

using namespace vx::client;

namespace {

using B = QByteArray;

// Hands the test's byte arrays to the std::string fields of vx::TEvent with no re-encoding, so
// non-ASCII bytes reach the record exactly as written in the test data.
std::string S(const QByteArray& b) {
  return b.toStdString();
}

// A record whose sensor fields are all set, so the read-back must overwrite each of them.
vx::TEvent Record(const B& befehl, const B& p1, const B& p2, const B& p3, const B& p4,
                  const B& pruefzeit) {
  vx::TEvent e;
  e.aktiv = true;
  // The single non-ASCII byte in the name lets rowsPerKeyword check that SensorWerteAus decodes it
  // to the character ä.
  e.Name = "Haus \xE4 7";
  // These fields lie outside the sensor part; roundTrip compares the whole record afterwards to
  // prove SensorWerteIns leaves them as they were.
  e.Ausfallzeit = 120000;
  e.Wiederholungszeit = 600000;
  e.LogFile = "/var/log/x.log";
  e.EMail_Send_An = "a@b.test;";
  e.Mail_Server_Num = "1";
  e.Befehl = S(befehl);
  e.Param1 = S(p1);
  e.Param2 = S(p2);
  e.Param3 = S(p3);
  e.Param4 = S(p4);
  e.Pruefzeit = S(pruefzeit);
  // Set so that roundTrip and typeChangeReplacesParametersAndTexts can see the inversion carried
  // into SensorWerte and back into a fresh record.
  e.invertEvent_1 = true;
  // Bytes CP1252 leaves undefined and a line end in stored form must come back unchanged.
  e.FehlerText_Kurz = "kurz \x81\x8D\x8F\x90\x9D";
  e.FehlerText_Lang = "lang;<br>\xDC\x80";
  e.WiederGutText_Kurz = "gut";
  e.WiederGutText_Lang = "wieder gut";
  e.WiederholungText_Kurz = "noch";
  e.WiederholungText_Lang = "immer noch";
  return e;
}

}  // namespace

// Each slot with a _data twin runs once per row added there, and QFETCH pulls that row's columns
// by name.
class SensorParamsTest : public QObject {
  Q_OBJECT
 private slots:
  // Each row gives a keyword, the index of its list parameter, the stored text and the list index
  // AuswahlIndex must derive from that text, with -1 meaning no selection.
  void auswahlIndex_data() {
    QTest::addColumn<QString>("befehl");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("index");
    // The index counts from A, so C gives 2 and z gives 25; the letter's case and any path after
    // it do not matter.
    QTest::newRow("drive C") << "CheckDriveSpace" << 0 << "C:\\" << 2;
    QTest::newRow("drive small d with path") << "CheckDriveSpace" << 0 << "d:\\data" << 3;
    QTest::newRow("drive letter alone") << "CheckDriveSpace" << 0 << "z" << 25;
    QTest::newRow("drive A") << "CheckDriveSpace" << 0 << "A:\\" << 0;
    // Empty text and a leading blank both fall back to C, while a digit, a non-ASCII letter or a
    // slash give -1.
    QTest::newRow("drive empty") << "CheckDriveSpace" << 0 << "" << 2;
    QTest::newRow("drive blank first") << "CheckDriveSpace" << 0 << " D:\\" << 2;
    QTest::newRow("drive digit") << "CheckDriveSpace" << 0 << "7" << -1;
    QTest::newRow("drive umlaut") << "CheckDriveSpace" << 0 << "\u00e4:\\" << -1;
    QTest::newRow("drive slash") << "CheckDriveSpace" << 0 << "/srv" << -1;
    // Only an exact N% with N from 0 to 100 selects entry N; a missing %, a value above 100, a
    // leading blank or empty text fall back to entry 50.
    QTest::newRow("threshold 85%") << "CheckPercentRAMUsage" << 0 << "85%" << 85;
    QTest::newRow("threshold 85 without %") << "CheckPercentRAMUsage" << 0 << "85" << 50;
    QTest::newRow("threshold 0%") << "CheckPercentRAMUsage" << 0 << "0%" << 0;
    QTest::newRow("threshold 100%") << "CheckPercentRAMUsage" << 0 << "100%" << 100;
    QTest::newRow("threshold 101%") << "CheckPercentRAMUsage" << 0 << "101%" << 50;
    QTest::newRow("threshold blank") << "CheckPercentRAMUsage" << 0 << " 85%" << 50;
    QTest::newRow("threshold empty") << "CheckPercentRAMUsage" << 0 << "" << 50;
    // Only the exact, case-sensitive Ja picks entry 0; every other text here, empty and trailing
    // blank included, lands on entry 1, Nein.
    QTest::newRow("Ja") << "CheckRelaisHub" << 2 << "Ja" << 0;
    QTest::newRow("Nein") << "CheckRelaisHub" << 2 << "Nein" << 1;
    QTest::newRow("ja small") << "CheckRelaisHub" << 2 << "ja" << 1;
    QTest::newRow("Ja with blank") << "CheckRelaisHub" << 2 << "Ja " << 1;
    QTest::newRow("Ja/Nein empty") << "CheckRelaisHub" << 2 << "" << 1;
    QTest::newRow("Ja/Nein other") << "CheckRelaisHub" << 2 << "1" << 1;
  }
  void auswahlIndex() {
    QFETCH(QString, befehl);
    QFETCH(int, row);
    QFETCH(QString, stored);
    QFETCH(int, index);
    const int i = FindSensor(befehl);
    QVERIFY(i >= 0);
    // The row index picks one of the keyword's parameter definitions; checking that it is kAuswahl
    // first makes a catalogue change fail here instead of testing the wrong row.
    const TParam& p = SensorListe()[static_cast<size_t>(i)].params[static_cast<size_t>(row)];
    QCOMPARE(p.art, ParamArt::kAuswahl);
    QCOMPARE(AuswahlIndex(p, stored), index);
  }

  // All parameters are empty, so the list entries come from the keyword's definition and not from
  // stored values.
  void listEntries() {
    const ParamZeile laufwerk =
        SensorWerteAus(Record("CheckDriveSpace", "", "", "", "", "")).zeilen[0];
    QCOMPARE(laufwerk.auswahl.size(), 26);
    QCOMPARE(laufwerk.auswahl.front(), QStringLiteral("A:\\"));
    QCOMPARE(laufwerk.auswahl.back(), QStringLiteral("Z:\\"));
    const ParamZeile schwelle =
        SensorWerteAus(Record("CheckPercentRAMUsage", "", "", "", "", "")).zeilen[0];
    // 101 entries from 0% to 100%, so an entry's index equals its percentage, which is why
    // AuswahlIndex returns 85 for 85%.
    QCOMPARE(schwelle.auswahl.size(), 101);
    QCOMPARE(schwelle.auswahl[50], QStringLiteral("50%"));
    const ParamZeile janein =
        SensorWerteAus(Record("CheckRelaisHub", "", "", "", "", "")).zeilen[2];
    QCOMPARE(janein.auswahl, QStringList({"Ja", "Nein"}));
  }

  // Hours may have one digit, seconds may be left out and blanks around are trimmed; anything that
  // is not a valid time gives 22:00:00.
  void pruefzeit_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QTime>("time");
    QTest::newRow("full") << "06:30:15" << QTime(6, 30, 15);
    QTest::newRow("without seconds") << "7:05" << QTime(7, 5, 0);
    QTest::newRow("last second") << "23:59:59" << QTime(23, 59, 59);
    QTest::newRow("midnight") << "0:00:00" << QTime(0, 0, 0);
    QTest::newRow("blanks around") << " 12:00:01 " << QTime(12, 0, 1);
    // Out-of-range parts, hour 24 included, give the default 22:00:00 rather than an invalid
    // QTime.
    QTest::newRow("25:99") << "25:99" << QTime(22, 0, 0);
    QTest::newRow("24:00") << "24:00:00" << QTime(22, 0, 0);
    QTest::newRow("minute 60") << "12:60" << QTime(22, 0, 0);
    QTest::newRow("no colon") << "2200" << QTime(22, 0, 0);
    QTest::newRow("words") << "morgens" << QTime(22, 0, 0);
    QTest::newRow("blank") << " " << QTime(22, 0, 0);
  }
  void pruefzeit() {
    QFETCH(QString, stored);
    QFETCH(QTime, time);
    QCOMPARE(PruefzeitLesen(stored), time);
  }

  // Always two digits per field and always with seconds, which is why roundTrip stores 7:05 back
  // as 07:05:00.
  void pruefzeitText() {
    QCOMPARE(PruefzeitText(QTime(7, 5, 3)), QStringLiteral("07:05:03"));
    QCOMPARE(PruefzeitText(QTime(22, 0, 0)), QStringLiteral("22:00:00"));
  }

  // Laid out from a record and read back into it: the sensor part per keyword, and
  // nothing else of the record.
  void roundTrip_data() {
    QTest::addColumn<B>("befehl");
    QTest::addColumn<QList<B>>("stored");  // Param1 to Param4, Pruefzeit
    QTest::addColumn<QList<B>>("result");
    // Keeps each row on one call; stored and result both hold Param1 to Param4 and then Pruefzeit.
    auto row = [](const char* name, const B& befehl, QList<B> stored, QList<B> result) {
      QTest::newRow(name) << befehl << stored << result;
    };
    // p3 and p4 are cleared because CheckPing's third and fourth rows are kKeine: only a keyword's
    // used rows are written back.
    row("ping", "CheckPing", {"server1", "500", "p3", "p4", ""}, {"server1", "500", "", "", ""});
    row("tcp", "TryTCPSocket", {"h:25", "abc", "", "", ""}, {"h:25", "abc", "", "", ""});
    // An empty drive parameter reads as C and is written as C:\; d:\x is written as the selected
    // entry D:\, so the path after the letter is lost.
    row("drive new", "CheckDriveSpace", {"", "", "", "", ""}, {"C:\\", "", "", "", ""});
    row("drive d", "CheckDriveSpace", {"d:\\x", "1024", "", "", ""}, {"D:\\", "1024", "", "", ""});
    row("service", "CheckService", {"cron", "server7", "x", "", ""},
        {"cron", "server7", "", "", ""});
    // Junk in a parameter the keyword does not use is dropped, while the non-ASCII byte in the
    // used one comes back unchanged.
    row("directory", "CheckDirectory", {"/srv/\xE4", "junk", "", "", ""},
        {"/srv/\xE4", "", "", "", ""});
    row("registry", "CheckRegistry", {"HKLM\\A\\b", "1", "", "", ""},
        {"HKLM\\A\\b", "1", "", "", ""});
    row("ram 85%", "CheckPercentRAMUsage", {"85%", "9", "", "", ""}, {"85%", "", "", "", ""});
    // 85 without % selects entry 50, so 50% is what gets stored.
    row("ram 85", "CheckPercentRAMUsage", {"85", "", "", "", ""}, {"50%", "", "", "", ""});
    // Quotes, backslashes and semicolons in text rows survive the trip byte for byte.
    row("command", "CheckCommand", {"printf 'a;b' \"\\\"", "*a;b*", "", "", ""},
        {"printf 'a;b' \"\\\"", "*a;b*", "", "", ""});
    row("relais Ja", "CheckRelaisHub", {"10.0.0.5", "1:2=1", "Ja", "x", ""},
        {"10.0.0.5", "1:2=1", "Ja", "", ""});
    // Any stored value other than Ja selects Nein, and Nein is what gets stored.
    row("relais other", "CheckRelaisHub", {"10.0.0.5", "", "1", "", ""},
        {"10.0.0.5", "", "Nein", "", ""});
    // [leer] and unknown keywords have no rows, so every parameter is emptied; the keyword match
    // is case-sensitive, so checkping counts as unknown.
    row("leer", "[leer]", {"a", "b", "c", "d", ""}, {"", "", "", "", ""});
    row("unknown", "CheckWetter", {"a", "b", "c", "d", ""}, {"", "", "", "", ""});
    row("keyword case", "checkping", {"a", "", "", "", ""}, {"", "", "", "", ""});
    // A stored check time stays ticked even when unreadable, so 25:99 is written back as the
    // default 22:00:00.
    row("check time", "CheckPing", {"h", "", "", "", "7:05"}, {"h", "", "", "", "07:05:00"});
    row("check time unreadable", "CheckPing", {"h", "", "", "", "25:99"},
        {"h", "", "", "", "22:00:00"});
  }
  void roundTrip() {
    QFETCH(B, befehl);
    QFETCH(QList<B>, stored);
    QFETCH(QList<B>, result);
    const vx::TEvent before = Record(befehl, stored[0], stored[1], stored[2], stored[3], stored[4]);
    const SensorWerte w = SensorWerteAus(before);
    // Validation must pass for every row here, so the data avoids stored values that leave a list
    // row at index -1.
    QVERIFY(SensorWerteFehler(w).isEmpty());
    vx::TEvent after = before;
    SensorWerteIns(w, after);
    vx::TEvent expected = before;
    expected.Param1 = S(result[0]);
    expected.Param2 = S(result[1]);
    expected.Param3 = S(result[2]);
    expected.Param4 = S(result[3]);
    expected.Pruefzeit = S(result[4]);
    QCOMPARE(B::fromStdString(after.Param1), result[0]);
    QCOMPARE(B::fromStdString(after.Param2), result[1]);
    QCOMPARE(B::fromStdString(after.Param3), result[2]);
    QCOMPARE(B::fromStdString(after.Param4), result[3]);
    QCOMPARE(B::fromStdString(after.Pruefzeit), result[4]);
    QVERIFY(after == expected);  // name, texts, inversion and the rest untouched
    // Into an empty record the same values go, texts and inversion included.
    vx::TEvent fresh;
    // Unlike the update above, a default-constructed record shows which fields SensorWerteIns
    // writes on its own: keyword, mail texts and inversion.
    SensorWerteIns(w, fresh);
    QCOMPARE(fresh.Befehl, before.Befehl);
    QCOMPARE(MailTexteAus(fresh), MailTexteAus(before));
    // Compares the short error text byte for byte, on top of the decoded comparison of all texts
    // above.
    QCOMPARE(B::fromStdString(fresh.FehlerText_Kurz), B::fromStdString(before.FehlerText_Kurz));
    QVERIFY(fresh.invertEvent_1);
  }

  void rowsPerKeyword_data() {
    QTest::addColumn<QString>("befehl");
    // A hidden row has an empty label and kind kKeine.
    QTest::addColumn<QStringList>("labels");  // Param1 to Param4; empty: hidden
    QTest::addColumn<QList<int>>("arts");
    using A = ParamArt;
    // Turns ParamArt values into ints so the column is a plain QList<int> and compares with the
    // casts below.
    auto arts = [](std::initializer_list<A> l) {
      QList<int> out;
      for (A a : l) out << static_cast<int>(a);
      return out;
    };
    QTest::newRow("ping") << "CheckPing" << QStringList{"Ziel", "Timeout MS (optional)", "", ""}
                          << arts({A::kText, A::kZahl, A::kKeine, A::kKeine});
    QTest::newRow("drive") << "CheckDriveSpace"
                           << QStringList{"Laufwerk", "min. Kapazität frei (MB)", "", ""}
                           << arts({A::kAuswahl, A::kZahl, A::kKeine, A::kKeine});
    QTest::newRow("service") << "CheckService"
                             << QStringList{"Dienstalias", "RemoteIP [optional]", "", ""}
                             << arts({A::kDienstWahl, A::kText, A::kKeine, A::kKeine});
    QTest::newRow("relais") << "CheckRelaisHub"
                            << QStringList{"RelaisHub Host", "IO-Port + Bedingung",
                                           "Fehler bei Nicherreichbarkeit", ""}
                            << arts({A::kText, A::kPortWahl, A::kAuswahl, A::kKeine});
    QTest::newRow("leer") << "[leer]" << QStringList{"", "", "", ""}
                          << arts({A::kKeine, A::kKeine, A::kKeine, A::kKeine});
    QTest::newRow("unknown") << "CheckWetter" << QStringList{"", "", "", ""}
                             << arts({A::kKeine, A::kKeine, A::kKeine, A::kKeine});
  }
  void rowsPerKeyword() {
    QFETCH(QString, befehl);
    QFETCH(QStringList, labels);
    QFETCH(QList<int>, arts);
    // All four parameters are filled, so hidden rows are checked with stored content present;
    // ToAnsi gives the std::string whose bytes the record's keyword field takes.
    const SensorWerte w = SensorWerteAus(Record(ToAnsi(befehl).c_str(), "a", "b", "c", "d", ""));
    for (size_t z = 0; z < 4; ++z) {
      QCOMPARE(w.zeilen[z].label, labels[static_cast<qsizetype>(z)]);
      QCOMPARE(static_cast<int>(w.zeilen[z].art), arts[static_cast<qsizetype>(z)]);
    }
    QCOMPARE(w.befehl, befehl);
    // The byte E4 in the record's name comes out as the character ä.
    QCOMPARE(w.name, QStringLiteral("Haus \u00e4 7"));
  }

  // pruefzeit_aktiv follows only whether Pruefzeit holds any text; the time falls back to 22:00:00
  // both when it is empty and when it is unreadable.
  void checkTimeOnlyWhenStored() {
    SensorWerte w = SensorWerteAus(Record("CheckPing", "h", "", "", "", ""));
    QVERIFY(!w.pruefzeit_aktiv);
    QCOMPARE(w.pruefzeit, QTime(22, 0, 0));
    w = SensorWerteAus(Record("CheckPing", "h", "", "", "", "25:99"));
    QVERIFY(w.pruefzeit_aktiv);
    QCOMPARE(w.pruefzeit, QTime(22, 0, 0));
    // A time set but not ticked is not stored.
    w.pruefzeit_aktiv = false;
    w.pruefzeit = QTime(5, 0, 0);
    vx::TEvent e;
    // Preset so the result shows the field is cleared, not merely left empty.
    e.Pruefzeit = "05:00:00";
    SensorWerteIns(w, e);
    QCOMPARE(e.Pruefzeit, std::string());
  }

  // A list row without a selection is never stored half-read.
  void driveWithoutSelectionIsRefused() {
    // The digit 7 selects no drive, so the row's index is -1.
    const SensorWerte w = SensorWerteAus(Record("CheckDriveSpace", "7", "100", "", "", ""));
    QCOMPARE(w.zeilen[0].index, -1);
    // The refusal names the row by its label.
    QCOMPARE(SensorWerteFehler(w), QStringLiteral("Bitte einen Wert für \"Laufwerk\" auswählen."));
    SensorWerte picked = w;
    picked.zeilen[0].index = 3;
    QVERIFY(SensorWerteFehler(picked).isEmpty());
    // ZeilenWert of a list row is the text of the selected entry, here index 3, D:\.
    QCOMPARE(ZeilenWert(picked.zeilen[0]), QStringLiteral("D:\\"));
  }

  // NeuerSensortyp keeps name, inversion and check time, and takes rows and mail texts from the
  // new keyword rather than from the old values.
  void typeChangeReplacesParametersAndTexts() {
    const SensorWerte ping = SensorWerteAus(Record("CheckPing", "server1", "500", "", "", "7:05"));
    const SensorWerte dir = NeuerSensortyp(ping, QStringLiteral("CheckDirectory"));
    QCOMPARE(dir.befehl, QStringLiteral("CheckDirectory"));
    QCOMPARE(dir.name, ping.name);
    QCOMPARE(dir.texte, GetSensorTexte(QStringLiteral("CheckDirectory")));
    QVERIFY(!dir.texte.FehlerText_Lang.isEmpty());
    QCOMPARE(dir.zeilen[0].label, QStringLiteral("Pfad"));
    // ping's server1 is not carried into the new type's first row.
    QCOMPARE(dir.zeilen[0].text, QString());
    QCOMPARE(dir.zeilen[1].art, ParamArt::kKeine);
    // Comes from invertEvent_1, which Record always sets.
    QVERIFY(dir.invertiert);
    QVERIFY(dir.pruefzeit_aktiv);
    QCOMPARE(dir.pruefzeit, QTime(7, 5, 0));

    const SensorWerte drive = NeuerSensortyp(ping, QStringLiteral("CheckDriveSpace"));
    // The drive row starts on C, as for an empty stored value, and ping's 500 does not reach the
    // MB row.
    QCOMPARE(drive.zeilen[0].index, 2);  // C
    QCOMPARE(drive.zeilen[1].text, QString());

    const SensorWerte leer = NeuerSensortyp(ping, QStringLiteral("[leer]"));
    // [leer] brings empty mail texts and only hidden rows.
    QCOMPARE(leer.texte, TMailTexte{});
    for (const ParamZeile& z : leer.zeilen) QCOMPARE(z.art, ParamArt::kKeine);
  }

  // An answer without CR comes back as it is; otherwise it is split at CR, the first line chooses
  // OK or Fehlerfall, a non-empty second line adds Wert="…" and a non-empty third adds InfoText=…,
  // each after a CR.
  void testMeldung_data() {
    QTest::addColumn<B>("answer");
    QTest::addColumn<QString>("message");
    const QString ok = QStringLiteral("Sensor nicht ausgelöst. (Alles OK)");
    const QString fehler = QStringLiteral("Sensor ausgelöst. (Fehlerfall)");
    QTest::newRow("no service") << B("Dienst nicht auffindbar.") << "Dienst nicht auffindbar.";
    QTest::newRow("unknown error") << B("unbekannter Fehler") << "unbekannter Fehler";
    // The answer's bytes are read as CP1252, so FC becomes ü.
    QTest::newRow("not supported, CP1252") << B("Befehl wird nicht unterst\xFCtzt.")
                                           << QStringLiteral("Befehl wird nicht unterstützt.");
    // LF alone does not split, so TRUE is not read as a first line here.
    QTest::newRow("LF only is no line") << B("TRUE\n5") << "TRUE\n5";
    QTest::newRow("empty") << B("") << "";
    // Empty value and info lines add nothing to the message.
    QTest::newRow("TRUE only") << B("TRUE\r\r\r") << ok;
    QTest::newRow("FALSE") << B("FALSE\r\r\r") << fehler;
    QTest::newRow("value, empty info") << B("TRUE\r42\r\r") << ok + "\rWert=\"42\"";
    QTest::newRow("info only") << B("TRUE\r\rda\r") << ok + "\rInfoText=da";
    // OK needs only the prefix TRUE, so TRUEISH counts.
    QTest::newRow("begins with TRUE") << B("TRUEISH\r1") << ok + "\rWert=\"1\"";
    // The test is case-sensitive and allows no leading blank, so these two are the Fehlerfall.
    QTest::newRow("small true") << B("true\r") << fehler;
    QTest::newRow("blank before TRUE") << B(" TRUE\r") << fehler;
    // An empty first line is the Fehlerfall, yet value and info are still shown.
    QTest::newRow("no first line") << B("\r5\rinfo") << fehler + "\rWert=\"5\"\rInfoText=info";
    // ?XX is decoded as a hex byte in value and info: ?0D?0A gives CR LF, ?22 a quote and ?27 an
    // apostrophe; in the info ?3F gives ? and the following 5C stays literal, since decoded output
    // is not read again, while the later ?5C gives a backslash.
    QTest::newRow("escapes decoded") << B("FALSE\ra?0D?0Ab?22?27\r?3F5C x?5C \xE4\r")
                                     << fehler + "\rWert=\"a\r\nb\"'\"\rInfoText=?5C x\\ \u00e4";
    // The LF of a CR LF pair is dropped with the CR.
    QTest::newRow("CR LF ends") << B("TRUE\r\n7\r\n") << ok + "\rWert=\"7\"";
  }
  void testMeldung() {
    QFETCH(B, answer);
    QFETCH(QString, message);
    QCOMPARE(TestMeldung(answer.toStdString()), message);
  }

  void alsZeilen() {
    // CR, CR LF and LF alike become LF, and text without a line end is unchanged.
    QCOMPARE(AlsZeilen(QStringLiteral("a\rb\r\nc\nd\r")), QStringLiteral("a\nb\nc\nd\n"));
    QCOMPARE(AlsZeilen(QStringLiteral("eins")), QStringLiteral("eins"));
  }
};

// Creates only a QCoreApplication, so none of these checks may create a widget.
QTEST_GUILESS_MAIN(SensorParamsTest)
#include "sensorparams_test.moc"
