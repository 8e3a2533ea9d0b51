// The mail server editor's test mail without its window: the checks before it, the
// one-shot request it becomes and what its answer is called. The client's editor and
// vigilantixctl mailtest send the same mail.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "shared/konfig.h"

namespace vx {

inline constexpr std::string_view kTestMailBetreff = "Testmail (Pultaris)";
inline constexpr std::string_view kTestMailErfolg = "Erfolgreich";
inline constexpr std::string_view kTestMailFehler = "Fehler beim versenden!";
inline constexpr std::string_view kTestMailOhneEmpfaenger =
    "Bitte zuerst im Feld \"Haupteinstellungen\" -> \"Standard Mail-Adresse AN\" einen "
    "g\xFCltigen Wert eingeben.";
inline constexpr std::string_view kTestMailOhneHost = "Ein g\xFCltiger Host muss eingetragen sein!";
// Each parameter of the request is cut to this many characters.
inline constexpr size_t kTestMailParameterMax = 255;

// A host text the editor accepts: not blanks only, and not the placeholder as shown.
bool IsGueltigerMailHost(std::string_view host);

// The body naming the site.
std::string TestMailText(std::string_view standortname);

// The nine "SendMail" parameters for `server`, to `empfaenger` (already trimmed).
std::array<std::string, 9> TestMailParameter(const TMailServer& server, std::string_view empfaenger,
                                             std::string_view standortname);

}  // namespace vx
