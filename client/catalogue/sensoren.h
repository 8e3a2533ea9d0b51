// The sensor types the client offers: keyword, display name, description, parameter rows and
// default mail texts. No widgets: the type picker, the parameter dialog, the mail text editor
// and the list editing all read this one table, so a text is fixed in one place only.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#include "shared/events.h"

namespace vx::client {

// How the parameter dialog shows one row.
enum class ParamArt {
  kKeine,       // no row; the parameter stays empty in the event
  kText,        // free text
  kZahl,        // digits only
  kAuswahl,     // a fixed list (`TParam::auswahl`), no free entry
  kDienstWahl,  // free text plus "..." that opens the service picker
  kPortWahl,    // set only through "..." (the port dialog); the field itself is not typed in
};

struct TParam {
  QString label;  // empty for kKeine
  ParamArt art = ParamArt::kKeine;
  QStringList auswahl;  // the items of a kAuswahl row, in list order
};

// One catalogue entry; the six texts are named like the event fields they fill.
struct TSensor {
  QString Name;  // display name
  QString Befehl;
  QString Beschreibung;
  QString FehlerText_Lang;
  QString WiederGutText_Lang;
  QString FehlerText_Kurz;
  QString WiederGutText_Kurz;
  QString WiederholungText_Kurz;
  QString WiederholungText_Lang;
  std::array<TParam, 3> params;  // Param1 to Param3; Param4 has no row for any type
};

// The six mail texts of an event, as the client holds them.
struct TMailTexte {
  QString FehlerText_Kurz;
  QString FehlerText_Lang;
  QString WiederGutText_Kurz;
  QString WiederGutText_Lang;
  QString WiederholungText_Kurz;
  QString WiederholungText_Lang;

  bool operator==(const TMailTexte&) const = default;
};

// The nine entries in picker order, "Ping" first and "USB-Board" last. Built completely on
// first use (thread-safe), always with the same content.
const std::vector<TSensor>& SensorListe();

// Position of the entry whose keyword is exactly `befehl` (letter case counts), else -1.
int FindSensor(const QString& befehl);

// The display name, or `befehl` itself for a keyword the catalogue does not know.
QString GetSensorName(const QString& befehl);

// The entry's six default texts; all empty for a keyword the catalogue does not know.
TMailTexte GetSensorTexte(const QString& befehl);

// Overwrites the six mail texts of `event` with the defaults of `befehl` (CP1252, as events
// hold them), or empties them for an unknown keyword such as "[leer]". Nothing else of the
// event changes, not even its Befehl.
void GetStandardTexte(const QString& befehl, TEvent& event);

}  // namespace vx::client
