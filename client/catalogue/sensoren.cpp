/*
 * Builds the fixed sensor catalogue once and answers lookups on it by keyword. Small factories
 * make the parameter rows, and Eintrag fills one TSensor, adding the three subjects that every
 * type shares. BuildSensorListe puts the nine entries together in picker order, and SensorListe
 * keeps the result in a function-local static. FindSensor searches that vector. GetSensorName,
 * GetSensorTexte and GetStandardTexte all go through FindSensor and fall back to the keyword
 * itself or to empty texts when it gives -1. GetStandardTexte converts the default texts with
 * ToAnsi before it writes them into an event.
 */
#include "client/catalogue/sensoren.h"

#include "client/common/ansi.h"

namespace vx::client {
namespace {

using namespace Qt::StringLiterals;

// Gives a row with an empty label, kKeine and no items, which are the TParam defaults, so the
// dialog shows nothing and the parameter stays empty.
TParam Keine() {
  return {};
}
TParam Text(QString label) {
  return {std::move(label), ParamArt::kText, {}};
}
TParam Zahl(QString label) {
  return {std::move(label), ParamArt::kZahl, {}};
}
TParam DienstWahl(QString label) {
  return {std::move(label), ParamArt::kDienstWahl, {}};
}
TParam PortWahl(QString label) {
  return {std::move(label), ParamArt::kPortWahl, {}};
}
// The items are kept in the given order, and they are the only values a kAuswahl row offers.
TParam Auswahl(QString label, QStringList items) {
  return {std::move(label), ParamArt::kAuswahl, std::move(items)};
}

// "A:\" to "Z:\".
QStringList Laufwerke() {
  QStringList items;
  // Counts char16_t from u'A' to u'Z' inclusive, so there are 26 items. u":\\"_s is a colon and
  // one backslash, which makes items such as "C:\".
  for (char16_t c = u'A'; c <= u'Z'; ++c) items << QString(QChar(c)) + u":\\"_s;
  return items;
}

// "0%" to "100%".
QStringList Prozente() {
  QStringList items;
  // Gives 101 items, and each item's index equals its percentage, so index 80 is "80%".
  for (int p = 0; p <= 100; ++p) items << QString::number(p) + u'%';
  return items;
}

// The subjects are the same for every type.
TSensor Eintrag(QString name, QString befehl, QString beschreibung, std::array<TParam, 3> params,
                QString fehler_lang, QString wieder_gut_lang, QString wiederholung_lang) {
  // The order of the params array decides which row fills Param1, Param2 and Param3. The three
  // long texts come from the caller, while the three short subjects are set here.
  TSensor s;
  s.Name = std::move(name);
  s.Befehl = std::move(befehl);
  s.Beschreibung = std::move(beschreibung);
  s.FehlerText_Lang = std::move(fehler_lang);
  s.WiederGutText_Lang = std::move(wieder_gut_lang);
  // These three subjects differ only in the bracketed word, and all of them carry just the
  // %SENSORNAME% placeholder.
  s.FehlerText_Kurz = u"\"%SENSORNAME%\" [Ausfall]"_s;
  s.WiederGutText_Kurz = u"\"%SENSORNAME%\" [Erledigt]"_s;
  s.WiederholungText_Kurz = u"\"%SENSORNAME%\" [Wiederholung]"_s;
  s.WiederholungText_Lang = std::move(wiederholung_lang);
  s.params = std::move(params);
  return s;
}

// Word for word as installations have always sent them, slips included ("ausgelöst..",
// "ist von ... ist wieder möglich", "hat ist weiterhin", "Nicherreichbarkeit"): mails and
// stored events out there carry these exact texts, and rules may match on them.
std::vector<TSensor> BuildSensorListe() {
  std::vector<TSensor> liste;
  // Matches the nine push_backs below, so the vector is allocated once. A new entry needs this
  // number raised, or the vector reallocates.
  liste.reserve(9);
  // Ping takes a free-text target and a digits-only timeout. Its third row is kKeine, so Param3
  // stays empty.
  liste.push_back(Eintrag(
      u"Ping"_s, u"CheckPing"_s,
      u"Es wird ein Ping auf einen bestimmten Host oder eine bestimmte IP-Adresse geschickt. Antwortet dieser nicht rechtzeitig so gilt dieser Sensor als ausgelöst. Wird kein Timeout angegeben so gilt der Standardwert 5000."_s,
      {Text(u"Ziel"_s), Zahl(u"Timeout MS (optional)"_s), Keine()},
      u"Ein Ping auf Ziel \"%PARAM1%\" ist von Host \"%HOSTNAME%\" am Standort \"%STANDORTNAME%\" nicht mehr möglich.<br>Bitte prüfen Sie dieses Ereignis.<br><br>%STATUSURL%"_s,
      u"Der Ping auf das Ziel \"%PARAM1%\" ist von Host \"%HOSTNAME%\" am Standort \"%STANDORTNAME%\" wieder möglich.<br>Die Ausfallzeit des Sensor \"%SENSORNAME%\" betrug %AUSFALLZEIT.MIN% Minuten.<br><br>%STATUSURL%"_s,
      u"Ein Ping auf Ziel \"%PARAM1%\" ist von Host \"%HOSTNAME%\" am Standort \"%STANDORTNAME%\" weiterhin nicht möglich.<br>Bitte prüfen Sie dieses Ereignis.<br><br>%STATUSURL%"_s));
  // Param1 is one free-text field holding host and port together, in the form "Host:Port".
  liste.push_back(Eintrag(
      u"TCP-Verbindungstest"_s, u"TryTCPSocket"_s,
      u"Es wird eine TCP-Verbindung nach Host:Port versucht. Schlägt diese fehl so gilt dieser Sensor als ausgelöst.. Wird kein Timeout angegeben so gilt der Standardwert 5000."_s,
      {Text(u"Host:Port"_s), Zahl(u"Timeout MS (optional)"_s), Keine()},
      u"Eine TCP Verbindung auf Ziel \"%PARAM1%\" ist von Host \"%HOSTNAME%\" am Standort \"%STANDORTNAME%\" nicht mehr möglich.<br>Bitte prüfen Sie dieses Ereignis.<br><br>%STATUSURL%"_s,
      u"Die TCP Verbindung auf das Ziel \"%PARAM1%\" ist von Host \"%HOSTNAME%\" am Standort \"%STANDORTNAME%\" ist wieder möglich.<br>Die Ausfallzeit des Sensor \"%SENSORNAME%\" betrug %AUSFALLZEIT.MIN% Minuten.<br><br>%STATUSURL%"_s,
      u"Eine TCP Verbindung auf Ziel \"%PARAM1%\" ist von Host \"%HOSTNAME%\" am Standort \"%STANDORTNAME%\" weiterhin nicht möglich.<br>Bitte prüfen Sie dieses Ereignis.<br><br>%STATUSURL%"_s));
  // Param1 can only be one of the 26 drive items, and Param2 is a digits-only number of megabytes.
  liste.push_back(Eintrag(
      u"Kapazität Laufwerk (frei)"_s, u"CheckDriveSpace"_s,
      u"Es wird die freie Kapazität eine Laufwerkes geprüft. Wird diese unterschritten so gilt dieser Sensor als ausgelöst."_s,
      {Auswahl(u"Laufwerk"_s, Laufwerke()), Zahl(u"min. Kapazität frei (MB)"_s), Keine()},
      u"Das Laufwerk \"%PARAM1%:\\\" auf Host \"%HOSTNAME%\" am Standort \"%STANDORTNAME%\" hat die freie Speichergrenze von \"%PARAM2%\" unterschritten.<br>Aktuell liegt der freie Speicherplatz bei %WERT1%.<br>Bitte prüfen Sie das Laufwerk.<br><br>%STATUSURL%"_s,
      u"Das Laufwerk \"%PARAM1%:\\\" auf Host \"%HOSTNAME%\" am Standort \"%STANDORTNAME%\" hat wieder mehr als \"%PARAM2%\" freien Speicherplatz.<br>Aktuell liegt der freie Speicherplatz bei %WERT1%.<br>Die Ausfallzeit des Sensor \"%SENSORNAME%\" betrug %AUSFALLZEIT.MIN% Minuten.<br><br>%STATUSURL%"_s,
      u"Das Laufwerk \"%PARAM1%:\\\" auf Host \"%HOSTNAME%\" am Standort \"%STANDORTNAME%\" hat die freie Speichergrenze von \"%PARAM2%\" weiterhin unterschritten.<br>Aktuell liegt der freie Speicherplatz bei %WERT1%.<br>Bitte prüfen Sie das Laufwerk.<br><br>%STATUSURL%"_s));
  // Param1 is free text plus the service picker, and Param2 is a free-text remote address that may
  // be left empty.
  liste.push_back(Eintrag(
      u"Dienst gestartet?"_s, u"CheckService"_s,
      u"Es wird geprüft, ob ein Dienst im Status \"ausgeführt\" steht. Ist dies nicht der Fall so gilt dieser Sensor als ausgelöst."_s,
      {DienstWahl(u"Dienstalias"_s), Text(u"RemoteIP [optional]"_s), Keine()},
      u"Der Dienst \"%PARAM1%\" auf Host \"%HOSTNAME%\" am Standort \"%STANDORTNAME%\" ist im Status \"beendet\".<br>Bitte prüfen Sie dieses Ereignis.<br><br>%STATUSURL%"_s,
      u"Der Dienst \"%PARAM1%\" auf Host \"%HOSTNAME%\" am Standort \"%STANDORTNAME%\" ist wieder im Status \"ausgeführt\".<br>Die Ausfallzeit des Sensor \"%SENSORNAME%\" betrug %AUSFALLZEIT.MIN% Minuten.<br><br>%STATUSURL%"_s,
      u"Der Dienst \"%PARAM1%\" auf Host \"%HOSTNAME%\" am Standort \"%STANDORTNAME%\" ist weiterhin im Status \"beendet\".<br>Bitte prüfen Sie dieses Ereignis.<br><br>%STATUSURL%"_s));
  // This is the only entry with a single parameter row, so Param2 and Param3 stay empty.
  liste.push_back(Eintrag(
      u"Verzeichnis erreichbar?"_s, u"CheckDirectory"_s,
      u"Es wird geprüft, ob ein bestimmtes Verzeichnis erreichbar ist. Ist dies nicht der Fall so gilt dieser Sensor als ausgelöst."_s,
      {Text(u"Pfad"_s), Keine(), Keine()},
      u"Das Verzeichnis \"%PARAM1%\" ist von Host \"%HOSTNAME%\" am Standort \"%STANDORTNAME%\" nicht mehr erreichbar.<br>Bitte prüfen Sie dieses Ereignis.<br><br>%STATUSURL%"_s,
      u"Das Verzeichnis \"%PARAM1%\" ist von Host \"%HOSTNAME%\" am Standort \"%STANDORTNAME%\" wieder erreichbar.<br>Die Ausfallzeit des Sensor \"%SENSORNAME%\" betrug %AUSFALLZEIT.MIN% Minuten.<br><br>%STATUSURL%"_s,
      u"Das Verzeichnis \"%PARAM1%\" ist von Host \"%HOSTNAME%\" am Standort \"%STANDORTNAME%\" weiterhin nicht erreichbar.<br>Bitte prüfen Sie dieses Ereignis.<br><br>%STATUSURL%"_s));
  // Both rows are free text, and Param2 holds the value that the registry entry is compared
  // against.
  liste.push_back(Eintrag(
      u"Registrywert"_s, u"CheckRegistry"_s,
      u"Es wird geprüft ob ein Registrywert den exakten Wert aus Param2 hat. Stimmen diese genau überein so gilt dieser Sensor als ausgelöst."_s,
      {Text(u"Zweig"_s), Text(u"Prüfwert"_s), Keine()},
      u"Der Registryeintrag auf Host \"%HOSTNAME%\" am Standort \"%STANDORTNAME%\" hat nicht mehr den gewünschten Wert von \"%WERT1%\".<br>Bitte prüfen Sie dieses Ereignis.<br><br>%STATUSURL%"_s,
      u"Der Registryeintrag auf Host \"%HOSTNAME%\" am Standort \"%STANDORTNAME%\" ist wieder korrekt.<br>Die Ausfallzeit des Sensor \"%SENSORNAME%\" betrug %AUSFALLZEIT.MIN% Minuten.<br><br>%STATUSURL%"_s,
      u"Der Registryeintrag auf Host \"%HOSTNAME%\" am Standort \"%STANDORTNAME%\" hat weiterhin nicht den gewünschten Wert von \"%WERT1%\".<br>Bitte prüfen Sie dieses Ereignis.<br><br>%STATUSURL%"_s));
  // The threshold comes from the 101 percent items, so Param1 holds text such as "90%" rather than
  // a bare number.
  liste.push_back(Eintrag(
      u"RAM Belegung (Prozent)"_s, u"CheckPercentRAMUsage"_s,
      u"Es wird geprüft ob die systemweite prozentuale RAM-Belegung [dwMemoryLoad] einen bestimmten Wert überschritten hat. Ist die Belegung höher oder gleich so gilt dieser Sensor als ausgelöst."_s,
      {Auswahl(u"Schwelle"_s, Prozente()), Keine(), Keine()},
      u"Die RAM-Belegung auf Host \"%HOSTNAME%\" am Standort \"%STANDORTNAME%\" hat den maximalen Wert von \"%PARAM1%\" überschritten (aktuell=\"%WERT1%\").<br>Bitte prüfen Sie dieses Ereignis.<br><br>%STATUSURL%"_s,
      u"Die RAM-Belegung auf Host \"%HOSTNAME%\" am Standort \"%STANDORTNAME%\" ist wieder unter die Schwelle von \"%PARAM1%\" gefallen (aktuell=\"%WERT1%\").<br>Die Ausfallzeit des Sensor \"%SENSORNAME%\" betrug %AUSFALLZEIT.MIN% Minuten.<br><br>%STATUSURL%"_s,
      u"Die RAM-Belegung auf Host \"%HOSTNAME%\" am Standort \"%STANDORTNAME%\" hat ist weiterhin über der Schwelle von \"%PARAM1%\" (aktuell=\"%WERT1%\").<br>Bitte prüfen Sie dieses Ereignis.<br><br>%STATUSURL%"_s));
  // Both rows are free text, and Param2 is the search filter, which may contain wildcards.
  liste.push_back(Eintrag(
      u"CMD Prüfung"_s, u"CheckCommand"_s,
      u"Es wird ein Programm gestartet und auf dessen Ausgabe gewartet. Diese wird mit einem Filter (auch *192.168.??.* möglich) verglichen. Passen Ausgabe und Filter nicht zusammen gilt dieser Sensor als ausgelöst. Das Programm wird nach maximal 10 Sekunden automatisch beendet."_s,
      {Text(u"Kommando"_s), Text(u"Suchfilter [Wildchars möglich]"_s), Keine()},
      u"Das Commando \"%PARAM1%\" enthält nicht mehr den gewünschten Suchfilter \"%PARAM2%\". <br>Bitte prüfen Sie dieses Ereignis.<br>Ausgabe des Commandos<br><code>%WERT1%</code><br>%STATUSURL%"_s,
      u"Das Commando \"%PARAM1%\" enthält wieder den gewünschten Suchfilter \"%PARAM2%\".<br>Die Ausfallzeit des Sensor \"%SENSORNAME%\" betrug %AUSFALLZEIT.MIN% Minuten.<br><br>%STATUSURL%"_s,
      u"Das Commando \"%PARAM1%\" enthält immernoch nicht den gewünschten Suchfilter \"%PARAM2%\". <br>Bitte prüfen Sie dieses Ereignis.<br>Ausgabe des Commandos<br><code>%WERT1%</code><br>%STATUSURL%"_s));
  // This is the only entry that uses all three rows. Param2 is set only through the port dialog,
  // and Param3 is limited to "Ja" or "Nein".
  liste.push_back(Eintrag(
      u"USB-Board"_s, u"CheckRelaisHub"_s,
      u"Hier kann der Zustand eines Schaltkontakteingangs (Board VM110 Vellman) überprüft werden. Die Anbindung der Hardware geschieht dabei über den Dienst \"VigilantixUSBIO\", der über TCP/IP angebunden wird. Damit hat der Prüfkontakt keinerlei räumliche Begrenzung."_s,
      {Text(u"RelaisHub Host"_s), PortWahl(u"IO-Port + Bedingung"_s),
       Auswahl(u"Fehler bei Nicherreichbarkeit"_s, {u"Ja"_s, u"Nein"_s})},
      u"Der Schaltkontakt (IP=\"%PARAM1%\") hat die Bedingung \"%PARAM2%\" erreicht. <br>Bitte prüfen Sie dieses Ereignis.<br>Der aktuelle Wert beträgt %WERT1%<br><br>%STATUSURL%"_s,
      u"Der Schaltkontakt (IP=\"%PARAM1%\") fällt nicht mehr unter die Bedingung \"%PARAM2%\".<br>Die Ausfallzeit des Sensor \"%SENSORNAME%\" betrug %AUSFALLZEIT.MIN% Minuten.<br><br>%STATUSURL%"_s,
      u"Der Schaltkontakt (IP=\"%PARAM1%\") fällt weiterhin unter die Bedingung \"%PARAM2%\". <br>Bitte prüfen Sie dieses Ereignis.<br>Der aktuelle Wert beträgt %WERT1%<br><br>%STATUSURL%"_s));
  return liste;
}

}  // namespace

// The static is built on the first call. Since C++11 the language makes that initialisation
// thread-safe, and the returned reference stays valid until the program ends.
const std::vector<TSensor>& SensorListe() {
  static const std::vector<TSensor> liste = BuildSensorListe();
  return liste;
}

// A linear scan over the nine entries. QString's == compares letter case, so "checkping" gives -1.
// The first match wins, and the keywords in the table are all distinct.
int FindSensor(const QString& befehl) {
  const std::vector<TSensor>& liste = SensorListe();
  for (size_t i = 0; i < liste.size(); ++i) {
    if (liste[i].Befehl == befehl) return static_cast<int>(i);
  }
  return -1;
}

// For example, "CheckPing" gives "Ping", while "[leer]" is not in the catalogue and comes back
// unchanged.
QString GetSensorName(const QString& befehl) {
  const int i = FindSensor(befehl);
  return i < 0 ? befehl : SensorListe()[static_cast<size_t>(i)].Name;
}

// The braces follow the member order of TMailTexte, not that of TSensor, whose long error text
// comes first. Reordering either struct without changing this line would silently swap the texts.
TMailTexte GetSensorTexte(const QString& befehl) {
  const int i = FindSensor(befehl);
  // An unknown keyword gives six empty strings.
  if (i < 0) return {};
  const TSensor& s = SensorListe()[static_cast<size_t>(i)];
  return {s.FehlerText_Kurz,    s.FehlerText_Lang,       s.WiederGutText_Kurz,
          s.WiederGutText_Lang, s.WiederholungText_Kurz, s.WiederholungText_Lang};
}

// Writes all six fields even for an unknown keyword, and in that case each field becomes the
// conversion of an empty string. Each text goes through ToAnsi, because events hold CP1252.
void GetStandardTexte(const QString& befehl, TEvent& event) {
  const TMailTexte t = GetSensorTexte(befehl);
  event.FehlerText_Kurz = ToAnsi(t.FehlerText_Kurz);
  event.FehlerText_Lang = ToAnsi(t.FehlerText_Lang);
  event.WiederGutText_Kurz = ToAnsi(t.WiederGutText_Kurz);
  event.WiederGutText_Lang = ToAnsi(t.WiederGutText_Lang);
  event.WiederholungText_Kurz = ToAnsi(t.WiederholungText_Kurz);
  event.WiederholungText_Lang = ToAnsi(t.WiederholungText_Lang);
}

}  // namespace vx::client
