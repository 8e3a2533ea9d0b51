/*
 * Translates between the relay settings' texts and the USB I/O commands of the relay service.
 * RemoteAus and RemoteText split and join host and scrambled password, ZielAus splits host and
 * port, and AuswahlAus and PortText map a port-and-condition text to combo-box indices and back
 * over fixed entry lists. The Befehle functions build command lists for sending; the Auswerten
 * functions and WertMeldung turn the answered list into display results. They check the transport
 * error, then the answer count, then result codes, in that order.
 */
#include "client/relaishub/relaisport.h"

#include <QRegularExpression>
#include <optional>

#include "client/common/ansi.h"
#include "platform/textutil.h"
#include "shared/scramble.h"

namespace vx::client {

using namespace Qt::StringLiterals;

namespace {

constexpr const char* kGeraet = "VM110";
// Indexed by PortAuswahl::bedingung and written into the port text; BedingungEintraege shows the
// same four conditions with their own signs.
const char* const kOperatoren[] = {"==", "<>", ">>", "<<"};

// The value of the first line that begins with `name` and "=", or the empty text.
QString Wert(const QString& text, const QString& name) {
  static const QRegularExpression zeilen(u"\r\n|\r|\n"_s);
  const QString anfang = name + u'=';
  for (const QString& zeile : text.split(zeilen)) {
    // Only the first matching line counts; a missing name gives empty text, which appears as a
    // blank in the information text.
    if (zeile.startsWith(anfang)) return zeile.mid(anfang.size());
  }
  return {};
}

// A length-prefixed field of `data` as a number; -1 when missing or not a whole number.
int ZahlFeld(std::string_view data, size_t& pos) {
  const std::optional<std::string_view> feld = ReadUsbIoText(data, pos);
  return feld ? TryParseInt32(*feld).value_or(-1) : -1;
}

struct Eingaenge {
  int maske, analog1, analog2, counter1, counter2;
};

Eingaenge EingaengeAus(std::string_view data) {
  size_t pos = 0;
  Eingaenge e{};
  // Read in this fixed order from the GetAllInputs data, each call advancing pos: the input mask,
  // the two analog values, the two counters.
  e.maske = ZahlFeld(data, pos);
  e.analog1 = ZahlFeld(data, pos);
  e.analog2 = ZahlFeld(data, pos);
  e.counter1 = ZahlFeld(data, pos);
  e.counter2 = ZahlFeld(data, pos);
  return e;
}

TUSBIOBefehl Befehl(const std::string& kennwort, const char* protokoll, std::string card,
                    const char* befehl, std::string data = {}) {
  TUSBIOBefehl b;
  b.Kennwort = kennwort;
  b.Protokoll = protokoll;
  b.CardAdr = std::move(card);
  b.Befehl = befehl;
  b.Data = std::move(data);
  return b;
}

TUSBIOBefehl RegiWert(int karte, const std::string& kennwort, const char* name) {
  std::string data;
  // The device is named in the data, e.g. "VM110.2" for card 2, followed by the register name.
  AppendUsbIoText(data, std::string(kGeraet) + "." + std::to_string(karte));
  AppendUsbIoText(data, name);
  // Sent with protocol "*" and no card address, since the device is named in the data.
  return Befehl(kennwort, "*", {}, "GetRegiDeviceValue", std::move(data));
}

QString Fehler(const QString& text) {
  return u"Fehler \""_s + text + u'"';
}

}  // namespace

RelaisRemote RemoteAus(const QString& remote) {
  const qsizetype at = remote.indexOf(u'@');
  // Without '@' the whole text is the host and the password is empty.
  if (at < 0) return {remote, {}};
  // Only the first '@' splits; everything after it is unscrambled as the password.
  return {remote.left(at), FromAnsi(UnscrambleText(ToAnsi(remote.mid(at + 1))))};
}

QString RemoteText(const QString& host_text, const QString& kennwort) {
  // An empty password writes no '@', so RemoteAus reads it back as empty.
  if (kennwort.isEmpty()) return host_text;
  return host_text + u'@' + FromAnsi(ScrambleText(ToAnsi(kennwort)));
}

RelaisZiel ZielAus(const QString& host_text) {
  RelaisZiel ziel;
  const qsizetype colon = host_text.indexOf(u':');
  ziel.host = ToAnsi(colon < 0 ? host_text : host_text.left(colon));
  if (colon >= 0) {
    // A port part that does not parse falls back to kRelaisHubDefaultPort; without a colon the
    // port stays as RelaisZiel sets it.
    ziel.port = TryParseInt32(ToAnsi(host_text.mid(colon + 1))).value_or(kRelaisHubDefaultPort);
  }
  return ziel;
}

const QStringList& GeraetEintraege() {
  static const QStringList e = {u"VM110.0 (SK5=1 SK6=1)"_s, u"VM110.1 (SK5=0 SK6=1)"_s,
                                u"VM110.2 (SK5=1 SK6=0)"_s, u"VM110.3 (SK5=0 SK6=0)"_s};
  return e;
}

const QStringList& PortEintraege() {
  static const QStringList e = {u"A1 (Analog 1)"_s,  u"A2 (Analog 2)"_s,   u"D1 (Digital 1)"_s,
                                u"D2 (Digital 2)"_s, u"D3 (Digital 3)"_s,  u"D4 (Digital 4)"_s,
                                u"D5 (Digital 5)"_s, u"C1 (Counter D1)"_s, u"C2 (Counter D2)"_s};
  return e;
}

const QStringList& BedingungEintraege() {
  static const QStringList e = {u"="_s, u"<>"_s, u">"_s, u"<"_s};
  return e;
}

const QStringList& WertEintraege() {
  static const QStringList e = [] {
    QStringList l = {u"0 (AUS)"_s, u"1 (AN)"_s};
    // Index equals value: 0 and 1 carry labels, and 2 to 255 are plain numbers, 256 entries in
    // all.
    for (int i = 2; i <= 255; ++i) l << QString::number(i);
    return l;
  }();
  return e;
}

QString PortCode(int port) {
  // The first two characters of an entry, e.g. index 7 gives "C1"; an index out of range gives
  // empty text.
  return port >= 0 && port < PortEintraege().size() ? PortEintraege()[port].left(2) : QString();
}

PortAuswahl AuswahlAus(const QString& port_text) {
  PortAuswahl a;
  // Fixed positions: in "VM110.0.D3==1" the card '0' is at 6, the code "D3" at 8, "==" at 10 and
  // the value from 12.
  const QString karte = port_text.mid(6, 1);
  // A card outside 0 to 3 leaves geraet as PortAuswahl sets it.
  if (karte.size() == 1 && karte[0] >= u'0' && karte[0] <= u'3') {
    a.geraet = karte[0].unicode() - u'0';
  }
  const QString code = port_text.mid(8, 2);
  // Index 2 is D1 in PortEintraege.
  a.port = 2;  // D1 and every unknown code
  for (int i = 0; i < PortEintraege().size(); ++i) {
    if (code.size() == 2 && PortCode(i) == code) a.port = i;
  }
  const QString op = port_text.mid(10, 2);
  a.bedingung = 0;
  // Starts at 1 because 0 ("==") is already the default for any other operator.
  for (int i = 1; i < 4; ++i) {
    if (op == QLatin1String(kOperatoren[i])) a.bedingung = i;
  }
  const std::optional<int32_t> wert = TryParseInt32(ToAnsi(port_text.mid(12)));
  // Values outside 0 to 255, or text that is not a number, become 0, e.g. "VM110.0.D3==300" reads
  // value 0.
  a.wert = wert && *wert >= 0 && *wert <= 255 ? *wert : 0;
  return a;
}

QString PortText(const PortAuswahl& a) {
  // Any index outside its list gives an empty text rather than a partial one.
  if (a.geraet < 0 || a.geraet >= GeraetEintraege().size() || a.port < 0 ||
      a.port >= PortEintraege().size() || a.bedingung < 0 || a.bedingung >= 4 || a.wert < 0 ||
      a.wert >= WertEintraege().size()) {
    return {};
  }
  const QString& geraet = GeraetEintraege()[a.geraet];
  // The device part is the entry up to its first space; e.g. device 1, port 4, condition 1 and
  // value 0 give "VM110.1.D3<>0".
  return geraet.left(geraet.indexOf(u' ')) + u'.' + PortCode(a.port) +
         QLatin1String(kOperatoren[a.bedingung]) + QString::number(a.wert);
}

TUSBIOBefehlListe InfoBefehle(const std::string& kennwort) {
  return {Befehl(kennwort, "*", {}, "GetServiceInfos"),
          Befehl(kennwort, "*", {}, "GetConnectedDevices")};
}

TUSBIOBefehl EingaengeBefehl(int karte, const std::string& kennwort) {
  return Befehl(kennwort, kGeraet, std::to_string(karte), "GetAllInputs");
}

TUSBIOBefehlListe BoardBefehle(int karte, const std::string& kennwort) {
  // BoardAuswerten reads the answers by position: inputs, digital outputs, analog outputs 1 and 2.
  return {EingaengeBefehl(karte, kennwort), RegiWert(karte, kennwort, "DO"),
          RegiWert(karte, kennwort, "A1O"), RegiWert(karte, kennwort, "A2O")};
}

InfoErgebnis InfoAuswerten(const TUSBIOBefehlListe& antwort, const std::string& fehler) {
  InfoErgebnis e;
  e.information = u"Keine Verbindung!"_s;
  if (!fehler.empty()) {
    e.meldung = Fehler(FromAnsi(fehler));
  } else if (antwort.size() != 2) {
    e.meldung = Fehler(u"#2"_s);
  } else if (antwort[0].ResultCode == kUsbIoWrongPassword) {
    e.meldung = Fehler(u"Falsches Kennwort"_s);
  } else if (antwort[0].ResultCode != kUsbIoOk) {
    e.meldung = Fehler(u"Befehl_1"_s);
  } else if (antwort[1].ResultCode != kUsbIoOk) {
    e.meldung = Fehler(u"Befehl_2"_s);
  }
  // ok is set only below, so any failure returns with information still "Keine Verbindung!".
  if (!e.meldung.isEmpty()) return e;

  // The service ends its text with a line break; the time joins the date line.
  static const QRegularExpression vor_zeit(u"[\r\n]+Time="_s);
  QString info = FromAnsi(antwort[0].Data);
  info.replace(vor_zeit, u" "_s);
  // chop(2) takes that line break to be two characters, CR and LF.
  info.chop(2);
  QString geraete = FromAnsi(antwort[1].Data);
  geraete.remove(u'\n');
  // Devices are counted as non-empty CR-separated lines after LF removal, e.g. "A\r\nB\r\n" counts
  // 2.
  const qsizetype anzahl = geraete.split(u'\r', Qt::SkipEmptyParts).size();

  e.ok = true;
  e.information = Wert(info, u"AppName"_s) + u' ' + Wert(info, u"AppVersion"_s) + u'\n' +
                  u"Serverzeit : "_s + Wert(info, u"Date"_s) + u' ' + Wert(info, u"Time"_s) +
                  u'\n' + u"Anzahl Geräte : "_s + QString::number(anzahl);
  return e;
}

QString WertMeldung(const TUSBIOBefehl& antwort, const std::string& fehler, int port) {
  if (!fehler.empty()) return Fehler(FromAnsi(fehler));
  if (antwort.ResultCode == kUsbIoWrongPassword) return Fehler(u"Falsches Kennwort"_s);
  if (antwort.ResultCode != kUsbIoOk) {
    return u"Fehler #2 \""_s + FromAnsi(antwort.ResultCodeText) + u'"';
  }
  const Eingaenge e = EingaengeAus(antwort.Data);
  const QString code = PortCode(port);
  if (code == u"C1") return QString::number(e.counter1);
  if (code == u"C2") return QString::number(e.counter2);
  if (code == u"A1") return QString::number(e.analog1);
  if (code == u"A2") return QString::number(e.analog2);
  // D1 to D5 map to bits 0 to 4 of the mask; e.g. D3 tests bit 2, so mask 5 (binary 101) gives
  // "1".
  const int bit = code.mid(1).toInt() - 1;  // D1 ... D5
  // Any other code, including the empty one for a port out of range, gives empty text.
  if (bit < 0 || bit > 4) return {};
  return (e.maske >> bit) & 1 ? u"1"_s : u"0"_s;
}

BoardStand BoardAuswerten(const TUSBIOBefehlListe& antwort, const std::string& fehler) {
  BoardStand s;
  if (!fehler.empty()) {
    s.status = FromAnsi(fehler);
    return s;
  }
  if (antwort.size() != 4) {
    s.status = u"Fehler in Antwort"_s;
    return s;
  }
  // Only the first answer's result code is checked; the other three are read from Data regardless,
  // with 0 for text that does not parse.
  if (antwort[0].ResultCode != kUsbIoOk) {
    s.status = FromAnsi(antwort[0].ResultCodeText);
    return s;
  }
  const Eingaenge e = EingaengeAus(antwort[0].Data);
  s.analog1 = e.analog1;
  s.analog2 = e.analog2;
  s.counter1 = e.counter1;
  s.counter2 = e.counter2;
  // Bits 0 to 4 of the mask are inputs 1 to 5, and bits 0 to 7 of the DO value are outputs 1 to 8;
  // e.g. DO "129" sets outputs 1 and 8.
  for (int i = 0; i < 5; ++i) s.eingaenge[i] = (e.maske >> i) & 1;
  const int ausgaenge = TryParseInt32(antwort[1].Data).value_or(0);
  for (int i = 0; i < 8; ++i) s.ausgaenge[i] = (ausgaenge >> i) & 1;
  s.analog_out1 = TryParseInt32(antwort[2].Data).value_or(0);
  s.analog_out2 = TryParseInt32(antwort[3].Data).value_or(0);
  s.ok = true;
  s.status = u"verbunden"_s;
  return s;
}

}  // namespace vx::client
