// The sensor catalogue: every text byte for byte as CP1252 (the form events and mails carry),
// the parameter rows, and the lookups for keywords the catalogue does not know.
#include <QtTest>

#include "client/catalogue/sensoren.h"
#include "client/common/ansi.h"

using namespace vx::client;

namespace {

// Runs a catalogue QString through ToAnsi and wraps the result, so each text can be compared with
// the CP1252 byte literals of the test rows instead of with Unicode text.
QByteArray Ansi(const QString& s) {
  return QByteArray::fromStdString(ToAnsi(s));
}
// Wraps bytes that are already encoded, without conversion. Event fields are compared this way, so
// GetStandardTexte must store the CP1252 form in the event's std::string fields.
QByteArray Bytes(const std::string& s) {
  return QByteArray::fromStdString(s);
}

// A CP1252 byte that does not fit the text also fails the comparison: ToAnsi turns a
// character outside CP1252 into '?'.
const QByteArray kFehlerKurz("\"%SENSORNAME%\" [Ausfall]");
// Together with kFehlerKurz, these short texts are the same for every catalogue entry. texte
// checks all nine rows against these three constants, with %SENSORNAME% left as literal,
// unexpanded text; only the long texts differ per row.
const QByteArray kWiederGutKurz("\"%SENSORNAME%\" [Erledigt]");
// Any entry whose short repeat text differs from this one fails in both the catalogue check and
// the GetSensorTexte check in texte.
const QByteArray kWiederholungKurz("\"%SENSORNAME%\" [Wiederholung]");

}  // namespace

// Qt Test runs each private slot as a test, and a slot named x_data supplies the rows that x reads
// through QFETCH. Every slot reads the single catalogue returned by SensorListe; no slot changes
// it.
class SensorenTest : public QObject {
  Q_OBJECT
 private slots:
  // Checks the count and both ends of the catalogue order. The final address comparison proves
  // that SensorListe returns a reference to one shared vector on every call, not a fresh copy.
  void liste() {
    const std::vector<TSensor>& l = SensorListe();
    QCOMPARE(l.size(), size_t{9});
    QCOMPARE(l.front().Name, QString("Ping"));
    QCOMPARE(l.back().Name, QString("USB-Board"));
    QCOMPARE(&SensorListe(), &l);
  }

  // One row per catalogue entry, in catalogue order. The index column is the expected position, 0
  // to 8, and texte checks it against both FindSensor and SensorListe.
  void texte_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("befehl");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("beschreibung");
    QTest::addColumn<QByteArray>("fehlerLang");
    QTest::addColumn<QByteArray>("wiederGutLang");
    QTest::addColumn<QByteArray>("wiederholungLang");
    // The literals are split after each hex escape, as in "pr\xFC" "fen". A C++ hex escape takes
    // every following hex digit, so keeping 'f' in the same literal would make it part of the
    // escape.
    QTest::newRow("CheckPing")
        << 0 << QByteArray("CheckPing") << QByteArray("Ping")
        << QByteArray(
               "Es wird ein Ping auf einen bestimmten Host oder eine bestimmte IP-Adresse "
               "geschickt. Antwortet dieser nicht rechtzeitig so gilt dieser Sensor als "
               "ausgel\xF6st. Wird kein Timeout angegeben so gilt der Standardwert 5000.")
        << QByteArray(
               "Ein Ping auf Ziel \"%PARAM1%\" ist von Host \"%HOSTNAME%\" am Standort "
               "\"%STANDORTNAME%\" nicht mehr m\xF6glich.<br>Bitte pr\xFC"
               "fen Sie dieses Ereignis.<br><br>%STATUSURL%")
        << QByteArray(
               "Der Ping auf das Ziel \"%PARAM1%\" ist von Host \"%HOSTNAME%\" am Standort "
               "\"%STANDORTNAME%\" wieder m\xF6glich.<br>Die Ausfallzeit des Sensor "
               "\"%SENSORNAME%\" betrug %AUSFALLZEIT.MIN% Minuten.<br><br>%STATUSURL%")
        << QByteArray(
               "Ein Ping auf Ziel \"%PARAM1%\" ist von Host \"%HOSTNAME%\" am Standort "
               "\"%STANDORTNAME%\" weiterhin nicht m\xF6glich.<br>Bitte pr\xFC"
               "fen Sie dieses Ereignis.<br><br>%STATUSURL%");
    // Rows are numbered by position, so inserting a catalogue entry means renumbering every later
    // row here, plus the fixed indices in auswahl.
    QTest::newRow("TryTCPSocket")
        << 1 << QByteArray("TryTCPSocket") << QByteArray("TCP-Verbindungstest")
        << QByteArray(
               "Es wird eine TCP-Verbindung nach Host:Port versucht. Schl\xE4gt diese fehl so gilt "
               "dieser Sensor als ausgel\xF6st.. Wird kein Timeout angegeben so gilt der "
               "Standardwert 5000.")
        << QByteArray(
               "Eine TCP Verbindung auf Ziel \"%PARAM1%\" ist von Host \"%HOSTNAME%\" am Standort "
               "\"%STANDORTNAME%\" nicht mehr m\xF6glich.<br>Bitte pr\xFC"
               "fen Sie dieses Ereignis.<br><br>%STATUSURL%")
        << QByteArray(
               "Die TCP Verbindung auf das Ziel \"%PARAM1%\" ist von Host \"%HOSTNAME%\" am "
               "Standort \"%STANDORTNAME%\" ist wieder m\xF6glich.<br>Die Ausfallzeit des Sensor "
               "\"%SENSORNAME%\" betrug %AUSFALLZEIT.MIN% Minuten.<br><br>%STATUSURL%")
        << QByteArray(
               "Eine TCP Verbindung auf Ziel \"%PARAM1%\" ist von Host \"%HOSTNAME%\" am Standort "
               "\"%STANDORTNAME%\" weiterhin nicht m\xF6glich.<br>Bitte pr\xFC"
               "fen Sie dieses Ereignis.<br><br>%STATUSURL%");
    // In the drive texts, \\\" gives the bytes backslash and quote. PARAM1 followed by ":\"
    // therefore yields a drive root, which matches the "A:\" to "Z:\" choices that auswahl checks
    // for this entry's first parameter.
    QTest::newRow("CheckDriveSpace")
        << 2 << QByteArray("CheckDriveSpace") << QByteArray("Kapazit\xE4t Laufwerk (frei)")
        << QByteArray(
               "Es wird die freie Kapazit\xE4t eine Laufwerkes gepr\xFC"
               "ft. Wird diese unterschritten so gilt dieser Sensor als ausgel\xF6st.")
        << QByteArray(
               "Das Laufwerk \"%PARAM1%:\\\" auf Host \"%HOSTNAME%\" am Standort "
               "\"%STANDORTNAME%\" hat die freie Speichergrenze von \"%PARAM2%\" "
               "unterschritten.<br>Aktuell liegt der freie Speicherplatz bei %WERT1%.<br>Bitte "
               "pr\xFC"
               "fen Sie das Laufwerk.<br><br>%STATUSURL%")
        << QByteArray(
               "Das Laufwerk \"%PARAM1%:\\\" auf Host \"%HOSTNAME%\" am Standort "
               "\"%STANDORTNAME%\" hat wieder mehr als \"%PARAM2%\" freien "
               "Speicherplatz.<br>Aktuell liegt der freie Speicherplatz bei %WERT1%.<br>Die "
               "Ausfallzeit des Sensor \"%SENSORNAME%\" betrug %AUSFALLZEIT.MIN% "
               "Minuten.<br><br>%STATUSURL%")
        << QByteArray(
               "Das Laufwerk \"%PARAM1%:\\\" auf Host \"%HOSTNAME%\" am Standort "
               "\"%STANDORTNAME%\" hat die freie Speichergrenze von \"%PARAM2%\" weiterhin "
               "unterschritten.<br>Aktuell liegt der freie Speicherplatz bei %WERT1%.<br>Bitte "
               "pr\xFC"
               "fen Sie das Laufwerk.<br><br>%STATUSURL%");
    // Placeholders such as %PARAM1%, %HOSTNAME% and %STATUSURL% are compared as plain text, so the
    // catalogue must hold them unexpanded and spelled exactly this way.
    QTest::newRow("CheckService")
        << 3 << QByteArray("CheckService") << QByteArray("Dienst gestartet?")
        << QByteArray(
               "Es wird gepr\xFC"
               "ft, ob ein Dienst im Status \"ausgef\xFChrt\" steht. Ist dies nicht der Fall so "
               "gilt dieser Sensor als ausgel\xF6st.")
        << QByteArray(
               "Der Dienst \"%PARAM1%\" auf Host \"%HOSTNAME%\" am Standort \"%STANDORTNAME%\" ist "
               "im Status \"beendet\".<br>Bitte pr\xFC"
               "fen Sie dieses Ereignis.<br><br>%STATUSURL%")
        << QByteArray(
               "Der Dienst \"%PARAM1%\" auf Host \"%HOSTNAME%\" am Standort \"%STANDORTNAME%\" ist "
               "wieder im Status \"ausgef\xFChrt\".<br>Die Ausfallzeit des Sensor \"%SENSORNAME%\" "
               "betrug %AUSFALLZEIT.MIN% Minuten.<br><br>%STATUSURL%")
        << QByteArray(
               "Der Dienst \"%PARAM1%\" auf Host \"%HOSTNAME%\" am Standort \"%STANDORTNAME%\" ist "
               "weiterhin im Status \"beendet\".<br>Bitte pr\xFC"
               "fen Sie dieses Ereignis.<br><br>%STATUSURL%");
    // CheckDirectory is also the type whose texts texte loads into the event first. For this row
    // the second GetStandardTexte call writes identical texts, so only the other eight rows show
    // that the texts are overwritten.
    QTest::newRow("CheckDirectory")
        << 4 << QByteArray("CheckDirectory") << QByteArray("Verzeichnis erreichbar?")
        << QByteArray(
               "Es wird gepr\xFC"
               "ft, ob ein bestimmtes Verzeichnis erreichbar ist. Ist dies nicht der Fall so gilt "
               "dieser Sensor als ausgel\xF6st.")
        << QByteArray(
               "Das Verzeichnis \"%PARAM1%\" ist von Host \"%HOSTNAME%\" am Standort "
               "\"%STANDORTNAME%\" nicht mehr erreichbar.<br>Bitte pr\xFC"
               "fen Sie dieses Ereignis.<br><br>%STATUSURL%")
        << QByteArray(
               "Das Verzeichnis \"%PARAM1%\" ist von Host \"%HOSTNAME%\" am Standort "
               "\"%STANDORTNAME%\" wieder erreichbar.<br>Die Ausfallzeit des Sensor "
               "\"%SENSORNAME%\" betrug %AUSFALLZEIT.MIN% Minuten.<br><br>%STATUSURL%")
        << QByteArray(
               "Das Verzeichnis \"%PARAM1%\" ist von Host \"%HOSTNAME%\" am Standort "
               "\"%STANDORTNAME%\" weiterhin nicht erreichbar.<br>Bitte pr\xFC"
               "fen Sie dieses Ereignis.<br><br>%STATUSURL%");
    // These registry texts refer only to %WERT1%, %HOSTNAME% and %STANDORTNAME%, and the mismatch
    // is stated without %PARAM1%. The comparison is byte for byte, so any rewording must be made
    // here too.
    QTest::newRow("CheckRegistry")
        << 5 << QByteArray("CheckRegistry") << QByteArray("Registrywert")
        << QByteArray(
               "Es wird gepr\xFC"
               "ft ob ein Registrywert den exakten Wert aus Param2 hat. Stimmen diese genau \xFC"
               "berein so gilt dieser Sensor als ausgel\xF6st.")
        << QByteArray(
               "Der Registryeintrag auf Host \"%HOSTNAME%\" am Standort \"%STANDORTNAME%\" hat "
               "nicht mehr den gew\xFCnschten Wert von \"%WERT1%\".<br>Bitte pr\xFC"
               "fen Sie dieses Ereignis.<br><br>%STATUSURL%")
        << QByteArray(
               "Der Registryeintrag auf Host \"%HOSTNAME%\" am Standort \"%STANDORTNAME%\" ist "
               "wieder korrekt.<br>Die Ausfallzeit des Sensor \"%SENSORNAME%\" betrug "
               "%AUSFALLZEIT.MIN% Minuten.<br><br>%STATUSURL%")
        << QByteArray(
               "Der Registryeintrag auf Host \"%HOSTNAME%\" am Standort \"%STANDORTNAME%\" hat "
               "weiterhin nicht den gew\xFCnschten Wert von \"%WERT1%\".<br>Bitte pr\xFC"
               "fen Sie dieses Ereignis.<br><br>%STATUSURL%");
    // Entry 6: its first parameter is the percentage choice list that auswahl reaches by the fixed
    // index 6.
    QTest::newRow("CheckPercentRAMUsage")
        << 6 << QByteArray("CheckPercentRAMUsage") << QByteArray("RAM Belegung (Prozent)")
        << QByteArray(
               "Es wird gepr\xFC"
               "ft ob die systemweite prozentuale RAM-Belegung [dwMemoryLoad] einen bestimmten "
               "Wert \xFC"
               "berschritten hat. Ist die Belegung h\xF6her oder gleich so gilt dieser Sensor als "
               "ausgel\xF6st.")
        << QByteArray(
               "Die RAM-Belegung auf Host \"%HOSTNAME%\" am Standort \"%STANDORTNAME%\" hat den "
               "maximalen Wert von \"%PARAM1%\" \xFC"
               "berschritten (aktuell=\"%WERT1%\").<br>Bitte pr\xFC"
               "fen Sie dieses Ereignis.<br><br>%STATUSURL%")
        << QByteArray(
               "Die RAM-Belegung auf Host \"%HOSTNAME%\" am Standort \"%STANDORTNAME%\" ist wieder "
               "unter die Schwelle von \"%PARAM1%\" gefallen (aktuell=\"%WERT1%\").<br>Die "
               "Ausfallzeit des Sensor \"%SENSORNAME%\" betrug %AUSFALLZEIT.MIN% "
               "Minuten.<br><br>%STATUSURL%")
        << QByteArray(
               "Die RAM-Belegung auf Host \"%HOSTNAME%\" am Standort \"%STANDORTNAME%\" hat ist "
               "weiterhin \xFC"
               "ber der Schwelle von \"%PARAM1%\" (aktuell=\"%WERT1%\").<br>Bitte pr\xFC"
               "fen Sie dieses Ereignis.<br><br>%STATUSURL%");
    // The display name is split like the other literals, so that the hex escape ends before the
    // following 'f'.
    QTest::newRow("CheckCommand")
        << 7 << QByteArray("CheckCommand")
        << QByteArray(
               "CMD Pr\xFC"
               "fung")
        << QByteArray(
               "Es wird ein Programm gestartet und auf dessen Ausgabe gewartet. Diese wird mit "
               "einem Filter (auch *192.168.??.* m\xF6glich) verglichen. Passen Ausgabe und Filter "
               "nicht zusammen gilt dieser Sensor als ausgel\xF6st. Das Programm wird nach maximal "
               "10 Sekunden automatisch beendet.")
        << QByteArray(
               "Das Commando \"%PARAM1%\" enth\xE4lt nicht mehr den gew\xFCnschten Suchfilter "
               "\"%PARAM2%\". <br>Bitte pr\xFC"
               "fen Sie dieses Ereignis.<br>Ausgabe des "
               "Commandos<br><code>%WERT1%</code><br>%STATUSURL%")
        << QByteArray(
               "Das Commando \"%PARAM1%\" enth\xE4lt wieder den gew\xFCnschten Suchfilter "
               "\"%PARAM2%\".<br>Die Ausfallzeit des Sensor \"%SENSORNAME%\" betrug "
               "%AUSFALLZEIT.MIN% Minuten.<br><br>%STATUSURL%")
        << QByteArray(
               "Das Commando \"%PARAM1%\" enth\xE4lt immernoch nicht den gew\xFCnschten Suchfilter "
               "\"%PARAM2%\". <br>Bitte pr\xFC"
               "fen Sie dieses Ereignis.<br>Ausgabe des "
               "Commandos<br><code>%WERT1%</code><br>%STATUSURL%");
    // The last entry. Its name matches liste's check of back(), and auswahl reads its third
    // parameter by the fixed index 8.
    QTest::newRow("CheckRelaisHub")
        << 8 << QByteArray("CheckRelaisHub") << QByteArray("USB-Board")
        << QByteArray(
               "Hier kann der Zustand eines Schaltkontakteingangs (Board VM110 Vellman) \xFC"
               "berpr\xFC"
               "ft werden. Die Anbindung der Hardware geschieht dabei \xFC"
               "ber den Dienst \"VigilantixUSBIO\", der \xFC"
               "ber TCP/IP angebunden wird. Damit hat der Pr\xFC"
               "fkontakt keinerlei r\xE4umliche Begrenzung.")
        << QByteArray(
               "Der Schaltkontakt (IP=\"%PARAM1%\") hat die Bedingung \"%PARAM2%\" erreicht. "
               "<br>Bitte pr\xFC"
               "fen Sie dieses Ereignis.<br>Der aktuelle Wert betr\xE4gt "
               "%WERT1%<br><br>%STATUSURL%")
        << QByteArray(
               "Der Schaltkontakt (IP=\"%PARAM1%\") f\xE4llt nicht mehr unter die Bedingung "
               "\"%PARAM2%\".<br>Die Ausfallzeit des Sensor \"%SENSORNAME%\" betrug "
               "%AUSFALLZEIT.MIN% Minuten.<br><br>%STATUSURL%")
        << QByteArray(
               "Der Schaltkontakt (IP=\"%PARAM1%\") f\xE4llt weiterhin unter die Bedingung "
               "\"%PARAM2%\". <br>Bitte pr\xFC"
               "fen Sie dieses Ereignis.<br>Der aktuelle Wert betr\xE4gt "
               "%WERT1%<br><br>%STATUSURL%");
  }
  // Checks one entry through every access path: the raw TSensor found by index, GetSensorName, the
  // TMailTexte from GetSensorTexte, and GetStandardTexte writing into an event. All must give the
  // same bytes.
  void texte() {
    QFETCH(int, index);
    QFETCH(QByteArray, befehl);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, beschreibung);
    QFETCH(QByteArray, fehlerLang);
    QFETCH(QByteArray, wiederGutLang);
    QFETCH(QByteArray, wiederholungLang);
    // fromLatin1 is enough because the keywords are plain ASCII. A byte above 0x7F in a keyword
    // would be read as Latin-1, not CP1252.
    const QString keyword = QString::fromLatin1(befehl);
    // The index FindSensor returns must equal the position in SensorListe, so keyword lookup and
    // catalogue order cannot drift apart.
    QCOMPARE(FindSensor(keyword), index);
    // The cast is fine here because the previous check already made index equal to a nonnegative
    // FindSensor result from the table.
    const TSensor& s = SensorListe()[static_cast<size_t>(index)];
    QCOMPARE(Ansi(s.Befehl), befehl);
    QCOMPARE(Ansi(s.Name), name);
    QCOMPARE(Ansi(s.Beschreibung), beschreibung);
    QCOMPARE(Ansi(s.FehlerText_Lang), fehlerLang);
    QCOMPARE(Ansi(s.WiederGutText_Lang), wiederGutLang);
    QCOMPARE(Ansi(s.WiederholungText_Lang), wiederholungLang);
    QCOMPARE(Ansi(s.FehlerText_Kurz), kFehlerKurz);
    QCOMPARE(Ansi(s.WiederGutText_Kurz), kWiederGutKurz);
    QCOMPARE(Ansi(s.WiederholungText_Kurz), kWiederholungKurz);

    // For a known keyword the display name comes back; unbekannt checks that an unknown keyword is
    // returned unchanged instead.
    QCOMPARE(Ansi(GetSensorName(keyword)), name);

    // GetSensorTexte returns the six texts by value, and they must match the TSensor entry's own
    // fields exactly.
    const TMailTexte t = GetSensorTexte(keyword);
    QCOMPARE(Ansi(t.FehlerText_Kurz), kFehlerKurz);
    QCOMPARE(Ansi(t.FehlerText_Lang), fehlerLang);
    QCOMPARE(Ansi(t.WiederGutText_Kurz), kWiederGutKurz);
    QCOMPARE(Ansi(t.WiederGutText_Lang), wiederGutLang);
    QCOMPARE(Ansi(t.WiederholungText_Kurz), kWiederholungKurz);
    QCOMPARE(Ansi(t.WiederholungText_Lang), wiederholungLang);

    // Into an event with texts of another type: all six replaced, nothing else touched.
    vx::TEvent e;
    // Name, Befehl and Param1 are set to values that must survive both GetStandardTexte calls,
    // proving that the calls write only the six text fields.
    e.Name = "Router";
    e.Befehl = "CheckDirectory";
    e.Param1 = "x";
    // Loads CheckDirectory texts first, so the second call meets non-empty fields and must replace
    // them rather than keep or append to them.
    GetStandardTexte(QStringLiteral("CheckDirectory"), e);
    GetStandardTexte(keyword, e);
    // Compared without conversion, so these assertions fail if GetStandardTexte stores Unicode or
    // UTF-8 bytes instead of CP1252.
    QCOMPARE(Bytes(e.FehlerText_Kurz), kFehlerKurz);
    QCOMPARE(Bytes(e.FehlerText_Lang), fehlerLang);
    QCOMPARE(Bytes(e.WiederGutText_Kurz), kWiederGutKurz);
    QCOMPARE(Bytes(e.WiederGutText_Lang), wiederGutLang);
    QCOMPARE(Bytes(e.WiederholungText_Kurz), kWiederholungKurz);
    QCOMPARE(Bytes(e.WiederholungText_Lang), wiederholungLang);
    QCOMPARE(e.Name, std::string("Router"));
    // Befehl stays "CheckDirectory" after texts for another keyword were loaded. GetStandardTexte
    // takes the type from its argument, not from e.Befehl, and does not write the keyword back.
    QCOMPARE(e.Befehl, std::string("CheckDirectory"));
    QCOMPARE(e.Param1, std::string("x"));
  }

  // Only the exact keyword counts: not its letter case, blanks or the display name.
  void unbekannt_data() {
    // Each row is a keyword that FindSensor must reject, covering empty text, case changes,
    // whitespace, a display name, a prefix and a type that is not in the catalogue.
    QTest::addColumn<QString>("befehl");
    // "[leer]" is ordinary text here and gets no special treatment as an empty value.
    QTest::newRow("[leer]") << "[leer]";
    QTest::newRow("empty") << "";
    QTest::newRow("lower case") << "checkping";
    QTest::newRow("upper case") << "CHECKPING";
    QTest::newRow("trailing blank") << "CheckPing ";
    QTest::newRow("leading blank") << " CheckRelaisHub";
    QTest::newRow("display name") << "Ping";
    // "Check" starts several keywords, so this row shows that matching is whole-string, not by
    // prefix.
    QTest::newRow("prefix") << "Check";
    QTest::newRow("unknown type") << "CheckLocalPort";
  }
  // Defines the result for a keyword that is not found. FindSensor gives -1, GetSensorName echoes
  // the input, GetSensorTexte gives a value-initialised TMailTexte, and GetStandardTexte clears
  // the event's texts.
  void unbekannt() {
    QFETCH(QString, befehl);
    QCOMPARE(FindSensor(befehl), -1);
    QCOMPARE(GetSensorName(befehl), befehl);
    // Relies on TMailTexte's operator==, so every field of the returned value must equal that of
    // TMailTexte{}.
    QCOMPARE(GetSensorTexte(befehl), TMailTexte{});

    vx::TEvent e;
    // The event is first filled with CheckPing texts and a Param2 value, so that clearing the
    // texts and keeping other fields can both be observed.
    e.Befehl = "CheckPing";
    e.Param2 = "500";
    GetStandardTexte(QStringLiteral("CheckPing"), e);
    // expected copies the whole event and then clears only the six texts. The final equality
    // therefore checks both that those texts were emptied and that Befehl, Param2 and every other
    // field were left alone.
    vx::TEvent expected = e;
    expected.FehlerText_Kurz.clear();
    expected.FehlerText_Lang.clear();
    expected.WiederGutText_Kurz.clear();
    expected.WiederGutText_Lang.clear();
    expected.WiederholungText_Kurz.clear();
    expected.WiederholungText_Lang.clear();
    // Without this check, an empty preload would make the clearing step pass no matter what
    // GetStandardTexte does.
    QVERIFY(!e.FehlerText_Lang.empty());
    GetStandardTexte(befehl, e);
    QVERIFY(e == expected);
  }

  // Three parameter slots per entry, each with a label and a type. An unused slot has an empty
  // label and kKeine.
  void params_data() {
    QTest::addColumn<QString>("befehl");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QList<int>>("arten");
    // The ParamArt values are stored as int so the column can be a QList<int> rather than a list
    // of the enum type.
    const int keine = static_cast<int>(ParamArt::kKeine);
    const int text = static_cast<int>(ParamArt::kText);
    const int zahl = static_cast<int>(ParamArt::kZahl);
    const int auswahl = static_cast<int>(ParamArt::kAuswahl);
    const int dienst = static_cast<int>(ParamArt::kDienstWahl);
    const int port = static_cast<int>(ParamArt::kPortWahl);
    QTest::newRow("CheckPing") << "CheckPing" << QStringList{"Ziel", "Timeout MS (optional)", ""}
                               << QList<int>{text, zahl, keine};
    QTest::newRow("TryTCPSocket") << "TryTCPSocket"
                                  << QStringList{"Host:Port", "Timeout MS (optional)", ""}
                                  << QList<int>{text, zahl, keine};
    // Labels with non-ASCII characters are built as QString with fromUtf8 and compared as QString.
    // Unlike texte, no CP1252 conversion is involved here.
    QTest::newRow("CheckDriveSpace")
        << "CheckDriveSpace"
        << QStringList{"Laufwerk", QString::fromUtf8("min. Kapazit\xC3\xA4t frei (MB)"), ""}
        << QList<int>{auswahl, zahl, keine};
    QTest::newRow("CheckService") << "CheckService"
                                  << QStringList{"Dienstalias", "RemoteIP [optional]", ""}
                                  << QList<int>{dienst, text, keine};
    QTest::newRow("CheckDirectory")
        << "CheckDirectory" << QStringList{"Pfad", "", ""} << QList<int>{text, keine, keine};
    QTest::newRow("CheckRegistry") << "CheckRegistry"
                                   << QStringList{"Zweig",
                                                  QString::fromUtf8("Pr\xC3\xBC"
                                                                    "fwert"),
                                                  ""}
                                   << QList<int>{text, text, keine};
    QTest::newRow("CheckPercentRAMUsage")
        << "CheckPercentRAMUsage" << QStringList{"Schwelle", "", ""}
        << QList<int>{auswahl, keine, keine};
    QTest::newRow("CheckCommand")
        << "CheckCommand"
        << QStringList{"Kommando", QString::fromUtf8("Suchfilter [Wildchars m\xC3\xB6glich]"), ""}
        << QList<int>{text, text, keine};
    // The only entry that fills all three slots, and the only one whose type list uses kPortWahl.
    QTest::newRow("CheckRelaisHub")
        << "CheckRelaisHub"
        << QStringList{"RelaisHub Host", "IO-Port + Bedingung", "Fehler bei Nicherreichbarkeit"}
        << QList<int>{text, port, auswahl};
  }
  // Looks each entry up by keyword, not by row position, then checks all three slots.
  void params() {
    QFETCH(QString, befehl);
    QFETCH(QStringList, labels);
    QFETCH(QList<int>, arten);
    const int i = FindSensor(befehl);
    // Stops the test before a -1 index reaches the cast and the subscript below.
    QVERIFY(i >= 0);
    const TSensor& s = SensorListe()[static_cast<size_t>(i)];
    // The loop bound is fixed at three, so every TSensor is expected to carry exactly three
    // parameter slots.
    for (size_t p = 0; p < 3; ++p) {
      const int n = static_cast<int>(p);
      QCOMPARE(s.params[p].label, labels[n]);
      QCOMPARE(static_cast<int>(s.params[p].art), arten[n]);
      // A choice list must be non-empty exactly when the type is kAuswahl. kDienstWahl and
      // kPortWahl slots must therefore have empty lists, as must kText, kZahl and kKeine slots.
      QCOMPARE(s.params[p].auswahl.isEmpty(), s.params[p].art != ParamArt::kAuswahl);
    }
  }

  // Uses the fixed indices 2, 6 and 8 instead of FindSensor, so this slot depends on the catalogue
  // order that texte checks.
  void auswahl() {
    const QStringList laufwerke = SensorListe()[2].params[0].auswahl;
    // One entry per drive letter from A to Z; the loop below checks each one in order.
    QCOMPARE(laufwerke.size(), 26);
    QCOMPARE(laufwerke.first(), QString("A:\\"));
    QCOMPARE(laufwerke[2], QString("C:\\"));
    QCOMPARE(laufwerke.last(), QString("Z:\\"));
    for (int i = 0; i < laufwerke.size(); ++i) {
      // 'A' + i steps through the letters, so i = 2 gives 'C'. The ":\\" literal adds a colon and
      // one backslash, giving "C:\".
      QCOMPARE(laufwerke[i], QString(QChar('A' + i)) + ":\\");
    }

    const QStringList schwellen = SensorListe()[6].params[0].auswahl;
    // Percentages from 0 to 100 in steps of 1 make 101 entries, so each index equals its
    // percentage: schwellen[85] is "85%".
    QCOMPARE(schwellen.size(), 101);
    QCOMPARE(schwellen.first(), QString("0%"));
    QCOMPARE(schwellen[50], QString("50%"));
    QCOMPARE(schwellen[85], QString("85%"));
    QCOMPARE(schwellen.last(), QString("100%"));

    // The CheckRelaisHub third slot holds exactly two choices in this order, which matches its
    // kAuswahl type in params_data.
    QCOMPARE(SensorListe()[8].params[2].auswahl, QStringList({"Ja", "Nein"}));
  }
};

// QTEST_MAIN provides main, which runs every private slot. The .moc include is needed because the
// Q_OBJECT class is defined in this .cpp rather than in a header.
QTEST_MAIN(SensorenTest)
#include "sensoren_test.moc"
