// The port dialog's and the board view's texts and answers, without widgets.
#include <QtTest>
#include <initializer_list>
#include <string>

#include "client/relaishub/relaisport.h"
#include "shared/scramble.h"
#include "shared/usbio.h"

using namespace vx::client;
using namespace Qt::StringLiterals;

// Registers the command list type with Qt's meta-type system so that info_data and board_data can
// use it as a test-table column and read it back with QFETCH.
Q_DECLARE_METATYPE(vx::TUSBIOBefehlListe)

namespace {

// Joins the given pieces with AppendUsbIoText, the same routine the requests use. The records test
// compares request data against this, and wert_data and board_data build reply payloads with it.
std::string Felder(std::initializer_list<std::string_view> felder) {
  std::string s;
  for (std::string_view f : felder) vx::AppendUsbIoText(s, f);
  return s;
}

// Builds a reply with only the result code, data and result text set; every other field keeps its
// default. In these tables, 0 marks a reply that succeeded and negative codes mark failures.
vx::TUSBIOBefehl Antwort(int code, std::string data, std::string text = {}) {
  vx::TUSBIOBefehl b;
  b.ResultCode = code;
  b.Data = std::move(data);
  b.ResultCodeText = std::move(text);
  return b;
}

// A service-info payload of CRLF-ended key=value lines. The "ok" row expects AppName, AppVersion,
// Date and Time to come back in the information text.
const std::string kInfo =
    "AppName=Relais Dienst\r\nAppVersion=2.5\r\nDate=13.12.2026\r\nTime=07:46:01\r\n";
// Two device lines, and the expected device count is 2, even though the card numbers go up to 3.
const std::string kZwei = "Karte0=VM110.0\r\nKarte3=VM110.3\r\n";

}  // namespace

// Checks the pure functions behind the port dialog and the board view: remote texts, combo
// entries, the port condition text, the requests sent and the evaluation of replies.
class RelaisPortTest : public QObject {
  Q_OBJECT
 private slots:
  // A remote text is host[:port], optionally followed by '@' and the scrambled password. A missing
  // or non-numeric port falls back to 1112.
  void remote_data() {
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("kennwort");
    QTest::addColumn<QString>("ziel_host");
    QTest::addColumn<int>("ziel_port");
    // The password as ScrambleText encodes it, widened byte for byte to a QString. The expected
    // kennwort column holds the plain password.
    const QString scrambled = QString::fromLatin1(vx::ScrambleText("geh\xE4im"));
    QTest::newRow("host, port, password")
        << u"relais.test:2000@"_s + scrambled << u"relais.test:2000"_s << u"gehäim"_s
        << u"relais.test"_s << 2000;
    QTest::newRow("host only") << u"10.0.0.5"_s << u"10.0.0.5"_s << QString() << u"10.0.0.5"_s
                               << 1112;
    // The host text keeps "h:abc" as typed. Only ZielAus drops the unreadable port, giving host
    // "h" and port 1112.
    QTest::newRow("port no number")
        << u"h:abc@"_s + scrambled << u"h:abc"_s << u"gehäim"_s << u"h"_s << 1112;
    QTest::newRow("empty port") << u"h:"_s << u"h:"_s << QString() << u"h"_s << 1112;
    // Text after '@' that does not unscramble is dropped: the host is still "h" and the password
    // is empty.
    QTest::newRow("broken password") << u"h@XYZ"_s << u"h"_s << QString() << u"h"_s << 1112;
    QTest::newRow("empty") << QString() << QString() << QString() << QString() << 1112;
  }
  void remote() {
    QFETCH(QString, remote);
    QFETCH(QString, host);
    QFETCH(QString, kennwort);
    QFETCH(QString, ziel_host);
    QFETCH(int, ziel_port);
    // RemoteAus splits off the password. host_text is what stands before '@', unchanged.
    const RelaisRemote r = RemoteAus(remote);
    QCOMPARE(r.host_text, host);
    QCOMPARE(r.kennwort, kennwort);
    // ZielAus works on host_text alone, so a password can never leak into the host or port.
    const RelaisZiel z = ZielAus(r.host_text);
    QCOMPARE(QString::fromLatin1(z.host), ziel_host);
    QCOMPARE(z.port, ziel_port);
    // Rebuilt, the text opens the same way again; without password it is the host alone.
    const QString neu = RemoteText(r.host_text, r.kennwort);
    QCOMPARE(RemoteAus(neu).host_text, host);
    QCOMPARE(RemoteAus(neu).kennwort, kennwort);
    // Without a password, the rebuilt text must not end in a stray '@'.
    if (kennwort.isEmpty()) QCOMPARE(neu, host);
  }

  // The combo entries in their exact order. PortAuswahl stores indices into these lists: device
  // 0–3, port 0–8 (A1 is 0, D1 is 2, C1 is 7, C2 is 8), condition 0–3 and value 0–255.
  void lists() {
    QCOMPARE(GeraetEintraege(),
             QStringList({u"VM110.0 (SK5=1 SK6=1)"_s, u"VM110.1 (SK5=0 SK6=1)"_s,
                          u"VM110.2 (SK5=1 SK6=0)"_s, u"VM110.3 (SK5=0 SK6=0)"_s}));
    QCOMPARE(PortEintraege(),
             QStringList({u"A1 (Analog 1)"_s, u"A2 (Analog 2)"_s, u"D1 (Digital 1)"_s,
                          u"D2 (Digital 2)"_s, u"D3 (Digital 3)"_s, u"D4 (Digital 4)"_s,
                          u"D5 (Digital 5)"_s, u"C1 (Counter D1)"_s, u"C2 (Counter D2)"_s}));
    QCOMPARE(BedingungEintraege(), QStringList({u"="_s, u"<>"_s, u">"_s, u"<"_s}));
    // 256 values, so 0 to 255. Only 0 and 1 carry an AUS/AN label.
    QCOMPARE(WertEintraege().size(), 256);
    QCOMPARE(WertEintraege()[0], u"0 (AUS)"_s);
    QCOMPARE(WertEintraege()[1], u"1 (AN)"_s);
    QCOMPARE(WertEintraege()[2], u"2"_s);
    QCOMPARE(WertEintraege()[255], u"255"_s);
  }

  // The text form is VM110.<device>.<port code><operator><value>, with "=", ">" and "<" written
  // doubled and "<>" as it is. Any part that cannot be read falls back on its own: device,
  // condition and value to 0, port to D1 (index 2).
  void portText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("geraet");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("bedingung");
    QTest::addColumn<int>("wert");
    QTest::addColumn<QString>("neu");
    // Traced: device 2, C1 is port index 7, ">>" is condition index 2, value 10. The rebuilt text
    // matches the input.
    QTest::newRow("counter") << u"VM110.2.C1>>10"_s << 2 << 7 << 2 << 10 << u"VM110.2.C1>>10"_s;
    QTest::newRow("nothing known") << u"VM110.7.X9??zz"_s << 0 << 2 << 0 << 0 << u"VM110.0.D1==0"_s;
    QTest::newRow("empty") << QString() << 0 << 2 << 0 << 0 << u"VM110.0.D1==0"_s;
    // Only the device is given: it is kept, and the rest default to D1, "==" and 0.
    QTest::newRow("short") << u"VM110.3"_s << 3 << 2 << 0 << 0 << u"VM110.3.D1==0"_s;
    QTest::newRow("A1 not equal") << u"VM110.1.A1<>0"_s << 1 << 0 << 1 << 0 << u"VM110.1.A1<>0"_s;
    QTest::newRow("A2 below 255") << u"VM110.3.A2<<255"_s << 3 << 1 << 3 << 255
                                  << u"VM110.3.A2<<255"_s;
    // The value must lie in 0–255, so 256 falls back to 0 while device and port are still read.
    QTest::newRow("256 is no value")
        << u"VM110.0.D5==256"_s << 0 << 6 << 0 << 0 << u"VM110.0.D5==0"_s;
    QTest::newRow("negative is no value")
        << u"VM110.0.D2==-1"_s << 0 << 3 << 0 << 0 << u"VM110.0.D2==0"_s;
    QTest::newRow("D3 on") << u"VM110.0.D3==1"_s << 0 << 4 << 0 << 1 << u"VM110.0.D3==1"_s;
    QTest::newRow("D4 greater") << u"VM110.1.D4>>3"_s << 1 << 5 << 2 << 3 << u"VM110.1.D4>>3"_s;
    QTest::newRow("C2") << u"VM110.1.C2==7"_s << 1 << 8 << 0 << 7 << u"VM110.1.C2==7"_s;
    // Port codes are matched case-sensitively. "c2" falls back to D1, yet the device, condition
    // and value 7 are still taken.
    QTest::newRow("lower case code")
        << u"VM110.1.c2==7"_s << 1 << 2 << 0 << 7 << u"VM110.1.D1==7"_s;
  }
  void portText() {
    QFETCH(QString, text);
    QFETCH(int, geraet);
    QFETCH(int, port);
    QFETCH(int, bedingung);
    QFETCH(int, wert);
    QFETCH(QString, neu);
    const PortAuswahl a = AuswahlAus(text);
    QCOMPARE(a.geraet, geraet);
    QCOMPARE(a.port, port);
    QCOMPARE(a.bedingung, bedingung);
    QCOMPARE(a.wert, wert);
    // PortText rebuilds the text from the four indices alone. For fully readable input this gives
    // back the original.
    QCOMPARE(PortText(a), neu);
  }

  // A combo without a selection reports index -1. If any one of the four indices is -1, there is
  // no text at all.
  void noSelectionNoText() {
    for (int i = 0; i < 4; ++i) {
      PortAuswahl a;
      (i == 0 ? a.geraet : i == 1 ? a.port : i == 2 ? a.bedingung : a.wert) = -1;
      QCOMPARE(PortText(a), QString());
    }
  }

  // The requests behind the dialog and the board view, in the order their replies are evaluated.
  void records() {
    const vx::TUSBIOBefehlListe info = InfoBefehle("pw");
    QCOMPARE(info.size(), size_t{2});
    QCOMPARE(info[0].Befehl, std::string("GetServiceInfos"));
    QCOMPARE(info[1].Befehl, std::string("GetConnectedDevices"));
    // The board needs four requests: the inputs of the card, then the digital outputs and the two
    // analog outputs. BoardAuswerten reads the replies by position, so this order must hold.
    const vx::TUSBIOBefehlListe board = BoardBefehle(2, "pw");
    QCOMPARE(board.size(), size_t{4});
    QCOMPARE(board[0], EingaengeBefehl(2, "pw"));
    QCOMPARE(board[0].Protokoll, std::string("VM110"));
    QCOMPARE(board[0].CardAdr, std::string("2"));
    QCOMPARE(board[0].Befehl, std::string("GetAllInputs"));
    const char* namen[] = {"DO", "A1O", "A2O"};
    // The output registers are asked for through a registered device named VM110.<card>, with
    // protocol "*" and no card address. For card 2 the data is the fields "VM110.2" and the
    // register name.
    for (size_t i = 1; i < 4; ++i) {
      QCOMPARE(board[i].Protokoll, std::string("*"));
      QCOMPARE(board[i].CardAdr, std::string());
      QCOMPARE(board[i].Befehl, std::string("GetRegiDeviceValue"));
      QCOMPARE(board[i].Data, Felder({"VM110.2", namen[i - 1]}));
    }
    // The password and a ResultCode of 1 are preset on the requests before sending. Both info
    // requests and the first and last board request are checked.
    for (const auto& b : {info[0], info[1], board[0], board[3]}) {
      QCOMPARE(b.Kennwort, std::string("pw"));
      QCOMPARE(b.ResultCode, 1);
    }
  }

  // InfoAuswerten expects exactly two replies. A transport error text wins over everything else,
  // code -2 in both replies means a wrong password, and otherwise the first failed reply is named.
  // On any failure, the information text reads "Keine Verbindung!".
  void info_data() {
    QTest::addColumn<vx::TUSBIOBefehlListe>("antwort");
    QTest::addColumn<QString>("fehler");
    QTest::addColumn<QString>("meldung");
    QTest::addColumn<QString>("information");
    const QString keine = u"Keine Verbindung!"_s;
    // Information layout: "AppName AppVersion", then "Serverzeit : Date Time " with a trailing
    // space, then the device count.
    QTest::newRow("ok") << vx::TUSBIOBefehlListe{Antwort(0, kInfo), Antwort(0, kZwei)} << QString()
                        << QString()
                        << u"Relais Dienst 2.5\nServerzeit : 13.12.2026 07:46:01 \n"
                           u"Anzahl Geräte : 2"_s;
    // A lone line feed also ends a line and blank lines are skipped. The missing AppVersion leaves
    // "X " with its space, and an empty device reply counts 0.
    QTest::newRow("lone line feeds, no devices")
        << vx::TUSBIOBefehlListe{Antwort(0, "AppName=X\nDate=1.1.2027\n\nTime=12:00:00\r\n"),
                                 Antwort(0, "")}
        << QString() << QString() << u"X \nServerzeit : 1.1.2027 12:00:00 \nAnzahl Geräte : 0"_s;
    // With no replies and a transport error, the error text is shown quoted in the message.
    QTest::newRow("transport") << vx::TUSBIOBefehlListe{} << u"Fehler beim SendeConnect [x]"_s
                               << u"Fehler \"Fehler beim SendeConnect [x]\""_s << keine;
    QTest::newRow("one record") << vx::TUSBIOBefehlListe{Antwort(0, kInfo)} << QString()
                                << u"Fehler \"#2\""_s << keine;
    // A third reply is as wrong as a missing second one: both give "#2".
    QTest::newRow("three records")
        << vx::TUSBIOBefehlListe{Antwort(0, kInfo), Antwort(0, kZwei), Antwort(0, "")} << QString()
        << u"Fehler \"#2\""_s << keine;
    QTest::newRow("password") << vx::TUSBIOBefehlListe{Antwort(-2, ""), Antwort(-2, "")}
                              << QString() << u"Fehler \"Falsches Kennwort\""_s << keine;
    QTest::newRow("first failed") << vx::TUSBIOBefehlListe{Antwort(-4, ""), Antwort(0, kZwei)}
                                  << QString() << u"Fehler \"Befehl_1\""_s << keine;
    // -2 only in the second reply names the second command, not the password.
    QTest::newRow("second failed") << vx::TUSBIOBefehlListe{Antwort(0, kInfo), Antwort(-2, "")}
                                   << QString() << u"Fehler \"Befehl_2\""_s << keine;
  }
  void info() {
    QFETCH(vx::TUSBIOBefehlListe, antwort);
    QFETCH(QString, fehler);
    QFETCH(QString, meldung);
    QFETCH(QString, information);
    // An empty error string means the transport succeeded. ok is expected exactly when there is no
    // message.
    const InfoErgebnis e = InfoAuswerten(antwort, fehler.toStdString());
    QCOMPARE(e.ok, meldung.isEmpty());
    QCOMPARE(e.meldung, meldung);
    QCOMPARE(e.information, information);
  }

  // The inputs reply holds five fields: the digital input mask, A1, A2, C1 and C2. D1 to D5 are
  // bits 0 to 4 of the mask. For example, mask 4 is binary 100, so D3 is 1 and D1 and D5 are 0.
  // Mask 3 is binary 011, so D1 is 1 and D3 is 0.
  void wert_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("fehler");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("meldung");
    const QByteArray mask4 = QByteArray::fromStdString(Felder({"4", "120", "37", "9", "250"}));
    // A non-numeric A1 and an empty C2 both test the -1 result for fields that cannot be read.
    const QByteArray mask3 = QByteArray::fromStdString(Felder({"3", "x", "37", "9", ""}));
    QTest::newRow("D3 of mask 4") << 0 << mask4 << QString() << u"D3"_s << u"1"_s;
    QTest::newRow("D3 of mask 3") << 0 << mask3 << QString() << u"D3"_s << u"0"_s;
    QTest::newRow("D1 of mask 3") << 0 << mask3 << QString() << u"D1"_s << u"1"_s;
    QTest::newRow("D5 of mask 4") << 0 << mask4 << QString() << u"D5"_s << u"0"_s;
    QTest::newRow("A1") << 0 << mask4 << QString() << u"A1"_s << u"120"_s;
    QTest::newRow("A1 no number") << 0 << mask3 << QString() << u"A1"_s << u"-1"_s;
    QTest::newRow("A2") << 0 << mask4 << QString() << u"A2"_s << u"37"_s;
    QTest::newRow("C1") << 0 << mask4 << QString() << u"C1"_s << u"9"_s;
    QTest::newRow("C2") << 0 << mask4 << QString() << u"C2"_s << u"250"_s;
    QTest::newRow("C2 empty") << 0 << mask3 << QString() << u"C2"_s << u"-1"_s;
    // A payload with too few fields reads as -1 for the analog port.
    QTest::newRow("fields missing") << 0 << QByteArray("\x01") << QString() << u"A1"_s << u"-1"_s;
    // Code -2 gives the password message whatever the result text says. Code -3 shows a number
    // together with the reply's result text.
    QTest::newRow("password") << -2 << QByteArray() << QString() << u"D1"_s
                              << u"Fehler \"Falsches Kennwort\""_s;
    QTest::newRow("service code") << -3 << QByteArray() << QString() << u"D1"_s
                                  << u"Fehler #2 \"Karte nicht da\""_s;
    // When a transport error text is given, that text is shown quoted in place of the reply.
    QTest::newRow("transport") << -9 << QByteArray() << u"Fehler beim Empfang der Daten [t]"_s
                               << u"D1"_s << u"Fehler \"Fehler beim Empfang der Daten [t]\""_s;
  }
  void wert() {
    QFETCH(int, code);
    QFETCH(QByteArray, data);
    QFETCH(QString, fehler);
    QFETCH(QString, port);
    QFETCH(QString, meldung);
    // Finds the index of the port code in combo order. The QVERIFY fails the row if the code is
    // not one of the entries.
    int pos = -1;
    for (int i = 0; i < PortEintraege().size(); ++i) {
      if (PortCode(i) == port) pos = i;
    }
    QVERIFY(pos >= 0);
    // Every reply carries the result text "Karte nicht da", but only the row with a service code
    // shows it.
    QCOMPARE(
        WertMeldung(Antwort(code, data.toStdString(), "Karte nicht da"), fehler.toStdString(), pos),
        meldung);
  }

  // "verbunden" only when exactly four replies arrive. A wrong count or a transport error gives
  // "Fehler in Antwort", and a password failure shows the first reply's result text.
  void board_data() {
    QTest::addColumn<vx::TUSBIOBefehlListe>("antwort");
    QTest::addColumn<QString>("fehler");
    QTest::addColumn<QString>("status");
    const std::string inputs = Felder({"21", "120", "37", "9", "250"});
    // Traced: inputs 21 is binary 10101, so D1, D3 and D5 are on. Outputs 129 is binary 10000001,
    // so outputs 1 and 8 are on. The analog outputs are 17 and 255.
    QTest::newRow("ok") << vx::TUSBIOBefehlListe{Antwort(0, inputs), Antwort(0, "129"),
                                                 Antwort(0, "17"), Antwort(0, "255")}
                        << QString() << u"verbunden"_s;
    QTest::newRow("three records")
        << vx::TUSBIOBefehlListe{Antwort(0, inputs), Antwort(0, "1"), Antwort(0, "2")} << QString()
        << u"Fehler in Antwort"_s;
    QTest::newRow("transport") << vx::TUSBIOBefehlListe{} << u"Fehler in Antwort"_s
                               << u"Fehler in Antwort"_s;
    QTest::newRow("password") << vx::TUSBIOBefehlListe{Antwort(-2, "", "Falsches Kennwort"),
                                                       Antwort(-2, ""), Antwort(-2, ""),
                                                       Antwort(-2, "")}
                              << QString() << u"Falsches Kennwort"_s;
  }
  void board() {
    QFETCH(vx::TUSBIOBefehlListe, antwort);
    QFETCH(QString, fehler);
    QFETCH(QString, status);
    const BoardStand s = BoardAuswerten(antwort, fehler.toStdString());
    QCOMPARE(s.status, status);
    QCOMPARE(s.ok, status == u"verbunden"_s);
    // The values are only meaningful when the board counts as connected.
    if (!s.ok) return;
    QCOMPARE(s.analog1, 120);
    QCOMPARE(s.analog2, 37);
    QCOMPARE(s.counter1, 9);
    QCOMPARE(s.counter2, 250);
    QCOMPARE(s.eingaenge, (std::array<bool, 5>{true, false, true, false, true}));
    // Bit 0 of the output value is the first entry.
    QCOMPARE(s.ausgaenge,
             (std::array<bool, 8>{true, false, false, false, false, false, false, true}));
    QCOMPARE(s.analog_out1, 17);
    QCOMPARE(s.analog_out2, 255);
  }

  // Output values that are not numbers count as 0; the inputs still show.
  void boardOutputsNoNumbers() {
    // Mask 2 sets only D2. The outputs reply "x", the failed reply with -6 and "1.5" all give 0,
    // and a failed output reply does not make the board fail.
    const BoardStand s = BoardAuswerten({Antwort(0, Felder({"2", "1", "2", "3", "4"})),
                                         Antwort(0, "x"), Antwort(-6, ""), Antwort(0, "1.5")},
                                        "");
    QVERIFY(s.ok);
    QCOMPARE(s.eingaenge, (std::array<bool, 5>{false, true, false, false, false}));
    QCOMPARE(s.ausgaenge, (std::array<bool, 8>{}));
    QCOMPARE(s.analog_out1, 0);
    QCOMPARE(s.analog_out2, 0);
  }
};

// The evaluation functions need no widgets, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(RelaisPortTest)
#include "relaisport_test.moc"
