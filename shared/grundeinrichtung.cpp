/*
 * Checks the first-run input in a fixed order and returns the first failure together with the
 * field to mark, then performs the setup through a GrundeinrichtungZiel. The window and the
 * command-line tool thus share the same checks, texts and steps.
 */
#include "shared/grundeinrichtung.h"

#include <unistd.h>

#include "platform/fileio.h"

namespace vx {

GrundeinrichtungPruefung PruefeGrundeinrichtung(std::string_view name, bool name_is_placeholder,
                                                std::string_view passwort,
                                                std::string_view wiederholung,
                                                std::string_view mail_an) {
  using F = GrundeinrichtungFeld;
  if (name.empty() || name_is_placeholder) return {F::kName, "Bitte Benutzernamen angeben!"};
  // The literal "Passwort" is refused just like an empty password.
  if (passwort.empty() || passwort == "Passwort") return {F::kPasswort, "Bitte Passwort angeben!"};
  if (wiederholung != passwort) {
    return {F::kWiederholung, "Passwortwiederholung stimmt nicht!"};
  }
  // Something must stand before the first "@" and before the first "."; a text missing
  // either has none.
  const size_t at = mail_an.find('@');
  const size_t dot = mail_an.find('.');
  if (mail_an.empty() || mail_an == kBeispielMailAdresse || at == 0 ||
      at == std::string_view::npos || dot == 0 || dot == std::string_view::npos) {
    return {F::kMailAn, "Bitte g\xFCltige Mailadresse angeben!"};
  }
  return {};
}

bool HatKonfiguration(const std::string& dir) {
  for (std::string_view file : {kBenutzerFile, kEventsFile, kKonfigFile}) {
    if (FileExists(dir + std::string(file))) return true;
  }
  return false;
}

bool FuehreGrundeinrichtungAus(const std::string& dir, std::string_view name,
                               std::string_view passwort, std::string_view mail_an,
                               const std::function<bool()>& uebernehmen,
                               GrundeinrichtungZiel& ziel) {
  TBenutzer admin;
  admin.aktiv = "X";
  admin.User = std::string(name);
  admin.Password = std::string(passwort);
  admin.Bezeichnung = std::string(kAdminBezeichnung);
  admin.Berechtigungsbits = Berechtigungsbits(true, true);
  // The users list becomes this one administrator, whatever it held before.
  ziel.Konfig().Benutzer = {admin};

  // On a "no", the events and mail servers held in memory are emptied before the files go, so the
  // write below cannot put them back.
  if (FileExists(dir + std::string(kKonfigFile)) && !uebernehmen()) {
    ziel.Konfig().Events.clear();
    ziel.Konfig().MailServer.clear();
    for (std::string_view file : {kEventsFile, kBenutzerFile, kKonfigFile}) {
      (void)::unlink((dir + std::string(file)).c_str());
    }
  }

  // The recipient is set after this read, so the read cannot overwrite it.
  ziel.Read(KonfigBereich::kEinstellungen);
  ziel.Konfig().MailNachStandard = std::string(mail_an);
  bool ok = ziel.Write(KonfigBereich::kAlles);
  ziel.Read(KonfigBereich::kAlles);
  // The name is stored even when the write failed, and either failure makes the result false.
  ok = ClientWriteKonfigValue(dir, "Temp", "StartUserName", name) && ok;
  return ok;
}

}  // namespace vx
