// User accounts and the users file: one scrambled line per user, the first line a format
// marker. Decides who may log in to the client and to the HTTP pages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vx {

inline constexpr std::string_view kRechtPultaris = ";pultaris;";
inline constexpr std::string_view kRechtWebserver = ";webserver;";

struct TBenutzer {
  std::string aktiv;  // exactly "X" is active
  std::string User;
  std::string Password;
  std::string Bezeichnung;
  std::string Berechtigungsbits;  // right markers, e.g. ";pultaris;;webserver;"

  bool operator==(const TBenutzer&) const = default;
};

using TBenutzerListe = std::vector<TBenutzer>;

// Missing or unreadable file: false, the list keeps what it held. A first line that is not
// the scrambled "0": true, list unchanged. Lines that do not unscramble are skipped.
bool LoadBenutzer(const std::string& path, TBenutzerListe& liste);
// The same rules on the file's bytes.
void ParseBenutzer(std::string_view bytes, TBenutzerListe& liste);

// Replaces the file atomically, readable by its owner only (0600, an existing file too; the
// old file stays whole on failure). Refuses, with false,
// a list in which a field holds the separator byte 0x01, since that user would read back
// with shifted fields.
bool SaveBenutzer(const std::string& path, const TBenutzerListe& liste);
std::string SerializeBenutzer(const TBenutzerListe& liste);

bool IsAnmeldungKorrekt(const TBenutzerListe& liste, std::string_view name,
                        std::string_view password, std::string_view recht);
bool HasActiveClientUser(const TBenutzerListe& liste);

// The guard's refusal when a users list would leave nobody who may log in to the client.
inline constexpr std::string_view kKeinClientBenutzerMeldung =
    "Benutzer k\xF6nnen nicht gespeichert werden, weil es dann keinen Benutzer mehr gibt, der "
    "sich am Pultaris anmelden darf.";

// Whether two login names are the same user: equal once the letters a to z are upper case.
bool IsSameUserName(std::string_view a, std::string_view b);

// The user editor's checks on a name and a password (CP1252), in their order: the refusal
// text, or empty when both pass. A value of blanks only counts as empty; the values are kept
// as typed.
std::string PruefeBenutzerEingabe(std::string_view name, std::string_view passwort);

// The rights text as the client writes it: the client marker before the web marker.
std::string Berechtigungsbits(bool pultaris, bool webserver);

}  // namespace vx
