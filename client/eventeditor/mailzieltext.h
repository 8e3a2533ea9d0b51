// The one-line description of an event's mail target, as the event editor shows it.
#pragma once

#include <QString>

#include "client/context/context.h"
#include "shared/konfig.h"

namespace vx::client {

// "ABGESCHALTET" for server "-1"; "kein Mailserver vorhanden" without servers; otherwise the
// server's name, " -> \"" and the recipients (or "[" default "]" when there are none) and
// "\"". A number that names no server stands for the first one.
QString MailZielText(const MailZiel& ziel, const TMailServerListe& server,
                     const QString& standard_empfaenger);

}  // namespace vx::client
