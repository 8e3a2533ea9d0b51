// The first-run setup without its window: the checks of its input and what it does to the
// three configuration files. The client's dialog and vigilantixctl init both run these, so
// an installation set up over ssh is the same as one set up at the desktop.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "shared/konfig.h"

namespace vx {

// The neutral example address shown in italic where an e-mail address is asked for.
inline constexpr char kBeispielMailAdresse[] = "name@beispiel.de";
inline constexpr std::string_view kAdminBezeichnung = "Adminuser";
inline constexpr std::string_view kGrundeinrichtungFrage =
    "Es sind aktuelle Benutzerdaten vorhanden (Events, Mailserver, Haupteinstellungen).\r\n"
    "Sollen diese \xFC"
    "bernommen werden?";
inline constexpr std::string_view kGrundeinrichtungFertig = "Grundeinrichtung abgeschlossen...";

// Which input a failed check points at; kNone when the input is accepted.
enum class GrundeinrichtungFeld { kNone, kName, kPasswort, kWiederholung, kMailAn };

struct GrundeinrichtungPruefung {
  GrundeinrichtungFeld feld = GrundeinrichtungFeld::kNone;
  std::string meldung;  // CP1252
};

// The checks of "Fertig stellen", in their order, on CP1252 texts; nothing is trimmed.
GrundeinrichtungPruefung PruefeGrundeinrichtung(std::string_view name, bool name_is_placeholder,
                                                std::string_view passwort,
                                                std::string_view wiederholung,
                                                std::string_view mail_an);

// True when any of Benutzer.cfg, Events.cfg, Konfig.cfg exists in `dir` (ending with '/').
bool HatKonfiguration(const std::string& dir);

// How the setup reaches the files: the client goes through its main window, which shows
// every step; the command line tool reads and writes the files directly.
class GrundeinrichtungZiel {
 public:
  virtual ~GrundeinrichtungZiel() = default;
  virtual TClientKonfig& Konfig() = 0;
  virtual void Read(KonfigBereich bereich) = 0;
  // False when a file could not be written.
  virtual bool Write(KonfigBereich bereich) = 0;
};

// The steps after the input was accepted: the users become the one administrator; when
// Konfig.cfg exists `uebernehmen` is asked, and its "no" empties the events and mail servers
// and deletes the three files; then the default recipient is set and everything is written
// and read back, and the name is remembered for the next login. False when a write failed.
bool FuehreGrundeinrichtungAus(const std::string& dir, std::string_view name,
                               std::string_view passwort, std::string_view mail_an,
                               const std::function<bool()>& uebernehmen,
                               GrundeinrichtungZiel& ziel);

}  // namespace vx
