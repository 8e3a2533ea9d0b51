// What the port dialog (TForm23) and the board view (TForm24) decide without widgets: the
// remote address text and the port-and-condition text taken apart and rebuilt, the command
// records they send, and their answers turned into the texts and values the windows show.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <string>

#include "shared/usbio.h"

namespace vx::client {

// Every exchange of both windows waits this long for the connection and again for the answer.
inline constexpr int kRelaisLimitMs = 10000;

// --- The remote address text: host[:port][@scrambled password] ------------------------------

struct RelaisRemote {
  QString host_text;  // "Remote IP/Name  ": host with its colon and port, if any
  QString kennwort;   // plain
};

RelaisRemote RemoteAus(const QString& remote);
// The password is scrambled behind "@" only when there is one.
QString RemoteText(const QString& host_text, const QString& kennwort);

// Host and port of a host text; 1112 without ":" or when the part after it is no number.
struct RelaisZiel {
  std::string host;  // CP1252
  int port = kRelaisHubDefaultPort;
};
RelaisZiel ZielAus(const QString& host_text);

// --- The port-and-condition text, e.g. "VM110.0.D3==1" --------------------------------------

const QStringList& GeraetEintraege();     // "VM110.0 (SK5=1 SK6=1)" ...
const QStringList& PortEintraege();       // "A1 (Analog 1)" ...
const QStringList& BedingungEintraege();  // "=", "<>", ">", "<"
const QStringList& WertEintraege();       // "0 (AUS)", "1 (AN)", "2" ... "255"

// Positions in the four lists; -1 is no selection.
struct PortAuswahl {
  int geraet = 0;
  int port = 2;  // "D1 (Digital 1)"
  int bedingung = 0;
  int wert = 0;
  bool operator==(const PortAuswahl&) const = default;
};

// Never fails: what cannot be read selects the first board, D1, "=" and "0 (AUS)".
PortAuswahl AuswahlAus(const QString& port_text);
// The empty text when any list has no selection.
QString PortText(const PortAuswahl& auswahl);
// The port code of a selection, "A1" ... "C2", or empty.
QString PortCode(int port);

// --- Exchanges ------------------------------------------------------------------------------

// "GetServiceInfos" and "GetConnectedDevices", both carrying the password (CP1252).
TUSBIOBefehlListe InfoBefehle(const std::string& kennwort);
// "GetAllInputs" for board `karte` (0 ... 3).
TUSBIOBefehl EingaengeBefehl(int karte, const std::string& kennwort);
// "GetAllInputs", then "GetRegiDeviceValue" for "DO", "A1O" and "A2O" of the board.
TUSBIOBefehlListe BoardBefehle(int karte, const std::string& kennwort);

// The outcome of the information request: either a message to show (then the information
// field reads "Keine Verbindung!") or the information text.
struct InfoErgebnis {
  bool ok = false;
  QString meldung;
  QString information;
};
InfoErgebnis InfoAuswerten(const TUSBIOBefehlListe& antwort, const std::string& fehler);

// The message "Wert zeigen" shows for `port` (a position in PortEintraege): a failure text or
// the port's value.
QString WertMeldung(const TUSBIOBefehl& antwort, const std::string& fehler, int port);

// One poll of the board view, as the window shows it.
struct BoardStand {
  bool ok = false;
  QString status;  // "verbunden" or why not
  int analog1 = 0, analog2 = 0, counter1 = 0, counter2 = 0;
  int analog_out1 = 0, analog_out2 = 0;
  std::array<bool, 5> eingaenge{};  // digital inputs 1 ... 5
  std::array<bool, 8> ausgaenge{};  // digital outputs 1 ... 8
};
BoardStand BoardAuswerten(const TUSBIOBefehlListe& antwort, const std::string& fehler);

}  // namespace vx::client
