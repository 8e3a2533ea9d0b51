/*
 * Reads and writes the user list as a file of scrambled lines: the first line must unscramble to
 * "0", and each later line holds one record of five fields, each ended by byte 0x01. ParseBenutzer
 * replaces the list only when that header matches, and SaveBenutzer writes through
 * SerializeBenutzer. The login checks compare names case-blind for a to z only, and need the user
 * to be active ("X") and to hold the wanted right in the bits text.
 */
#include "benutzer.h"

#include "platform/fileio.h"
#include "platform/textutil.h"
#include "scramble.h"

namespace vx {
namespace {

// Ends every field, the last one included, so a record of five empty fields unscrambles to five
// such bytes.
constexpr char kFieldEnd = '\x01';

// Only a to z change case in a login name, so "ä" and "Ä" stay different.
std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

TBenutzer SplitRecord(std::string_view plain) {
  TBenutzer b;
  // This order must match SerializeBenutzer and SaveBenutzer, since fields are read purely by
  // position.
  std::string* fields[] = {&b.aktiv, &b.User, &b.Password, &b.Bezeichnung, &b.Berechtigungsbits};
  for (std::string* field : fields) {
    size_t end = plain.find(kFieldEnd);
    if (end == std::string_view::npos) break;  // this and every later field stay empty
    field->assign(plain.substr(0, end));
    plain.remove_prefix(end + 1);
  }
  return b;
}

}  // namespace

void ParseBenutzer(std::string_view bytes, TBenutzerListe& liste) {
  std::vector<std::string_view> lines = SplitLines(bytes);
  // With a missing or wrong header the caller's list stays as it was; otherwise its old entries
  // are dropped.
  if (lines.empty() || UnscrambleText(lines[0]) != "0") return;
  liste.clear();
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string plain = UnscrambleText(lines[i]);
    // Empty lines, and lines that unscramble to nothing, give no record.
    if (plain.empty()) continue;
    liste.push_back(SplitRecord(plain));
  }
}

bool LoadBenutzer(const std::string& path, TBenutzerListe& liste) {
  std::string bytes;
  if (!ReadWholeFile(path, &bytes).ok()) return false;
  ParseBenutzer(bytes, liste);
  return true;
}

std::string SerializeBenutzer(const TBenutzerListe& liste) {
  std::string out = ScrambleText("0") + "\r\n";
  for (const TBenutzer& b : liste) {
    std::string plain;
    for (const std::string* f :
         {&b.aktiv, &b.User, &b.Password, &b.Bezeichnung, &b.Berechtigungsbits}) {
      plain += *f;
      plain += kFieldEnd;
    }
    out += ScrambleText(plain) + "\r\n";
  }
  return out;
}

bool SaveBenutzer(const std::string& path, const TBenutzerListe& liste) {
  for (const TBenutzer& b : liste) {
    for (const std::string* f :
         {&b.aktiv, &b.User, &b.Password, &b.Bezeichnung, &b.Berechtigungsbits}) {
      // Such a field would split in two on reading and shift every later field, so nothing is
      // written.
      if (f->find(kFieldEnd) != std::string::npos) return false;
    }
  }
  // Every line holds a password: readable by root only.
  return WriteRestrictedFileAtomic(path, SerializeBenutzer(liste), 0600).ok();
}

bool IsAnmeldungKorrekt(const TBenutzerListe& liste, std::string_view name,
                        std::string_view password, std::string_view recht) {
  const std::string wanted = AsciiUpper(name);
  bool accepted = false;
  // Every entry is looked at; any one matching entry among duplicate names grants the login.
  for (const TBenutzer& b : liste) {
    if (AsciiUpper(b.User) == wanted && b.Password == password && b.aktiv == "X" &&
        b.Berechtigungsbits.find(recht) != std::string::npos) {
      accepted = true;
    }
  }
  return accepted;
}

bool HasActiveClientUser(const TBenutzerListe& liste) {
  for (const TBenutzer& b : liste) {
    if (!b.User.empty() && b.aktiv == "X" &&
        b.Berechtigungsbits.find(kRechtPultaris) != std::string::npos) {
      return true;
    }
  }
  return false;
}

bool IsSameUserName(std::string_view a, std::string_view b) {
  return AsciiUpper(a) == AsciiUpper(b);
}

std::string PruefeBenutzerEingabe(std::string_view name, std::string_view passwort) {
  // Blanks alone are no value, but only the placeholder exactly as shown is the placeholder:
  // " Passwort" is a password.
  if (TrimBlanks(name).empty() || name == "Benutzername") {
    return "Ein Benutzername muss eingetragen sein!";
  }
  if (TrimBlanks(passwort).empty() || passwort == "Passwort") {
    return "Ein Passwort muss eingetragen sein!";
  }
  return {};
}

// With both true the result is kRechtPultaris followed by kRechtWebserver; with both false it is
// empty.
std::string Berechtigungsbits(bool pultaris, bool webserver) {
  std::string bits;
  if (pultaris) bits += kRechtPultaris;
  if (webserver) bits += kRechtWebserver;
  return bits;
}

}  // namespace vx
