// What the sensor dialog shows of an event and how it goes back into the event, and the
// message a sensor test ends with. No widgets: the dialog only shows these values and
// collects them again, so every rule here is tested without a window.
#pragma once

#include <QString>
#include <QStringList>
#include <QTime>
#include <array>
#include <string_view>

#include "client/catalogue/sensoren.h"
#include "shared/events.h"

namespace vx::client {

// The check time a new or unreadable Pruefzeit starts from.
inline constexpr int kStandardPruefStunde = 22;

// One of the four parameter rows as the dialog shows it.
struct ParamZeile {
  ParamArt art = ParamArt::kKeine;  // kKeine: the row is hidden
  QString label;
  QStringList auswahl;  // the entries of a list row
  QString text;         // the field of every row that is not a list
  int index = -1;       // the selected entry of a list row; -1: none

  bool operator==(const ParamZeile&) const = default;
};

// Everything the dialog edits. Name and texts are its working state: the texts change only
// through the mail text editor or a change of the sensor type.
struct SensorWerte {
  QString name;
  QString befehl;
  TMailTexte texte;
  std::array<ParamZeile, 4> zeilen;  // Param1 to Param4; Param4 is hidden for every type
  bool invertiert = false;
  bool pruefzeit_aktiv = false;
  QTime pruefzeit;

  bool operator==(const SensorWerte&) const = default;
};

// The six texts of an event and back (CP1252 there, QString here).
TMailTexte MailTexteAus(const TEvent& e);
void MailTexteIns(const TMailTexte& t, TEvent& e);

// Which entry a stored parameter selects in a list row, by the row's label:
// "Laufwerk": the entry of the first character in upper case, C when there is no first
// character or it is a blank, -1 when that character is not one of the entries' letters;
// "Schwelle": the entry equal to the text, else the one of "50%";
// "Fehler bei Nicherreichbarkeit": "Ja" for exactly "Ja", else "Nein".
// Any other list: the entry equal to the text, or -1.
int AuswahlIndex(const TParam& param, const QString& gespeichert);

// A stored check time: the time it names, or 22:00:00 when it names none. Read exactly as
// the service reads it, so the dialog never shows a time the service would not keep.
QTime PruefzeitLesen(const QString& gespeichert);
// "HH:mm:ss", whatever the machine's locale.
QString PruefzeitText(const QTime& zeit);

// Laying the dialog out from an event: its rows from the catalogue (none for "[leer]" and
// unknown keywords), filled from Param1 to Param3.
SensorWerte SensorWerteAus(const TEvent& e);

// The dialog's values as they would be stored; the text of the list entry for a list row.
// Rows the keyword does not have stay empty, as does Param4.
QString ZeilenWert(const ParamZeile& zeile);

// Why these values cannot be stored, or empty when they can: a list row without a
// selection (a stored drive that names none) would be stored half-read.
QString SensorWerteFehler(const SensorWerte& w);

// Reading the dialog back: Befehl, Param1 to Param4, invertEvent_1, Pruefzeit and the six
// texts of `e`; nothing else of it. Only for values SensorWerteFehler accepts.
void SensorWerteIns(const SensorWerte& w, TEvent& e);

// The values after a change of the sensor type to `befehl`: the name, inversion and check
// time stay, the parameters are empty and the texts are the new type's defaults.
SensorWerte NeuerSensortyp(const SensorWerte& w, const QString& befehl);

// The message for the answer of a sensor test in the service program (CP1252): an answer
// without CR as it stands (the hand-off's own failure texts); otherwise whether the sensor
// was triggered, then "Wert=..." and "InfoText=..." when present, joined by CR.
QString TestMeldung(std::string_view antwort);

// A text with CR, LF or CR LF line ends as a message box shows lines: LF only.
QString AlsZeilen(const QString& text);

}  // namespace vx::client
