// The mail text editor (TForm7, "Mailtexte") and the placeholder reference (TForm16).
#pragma once

#include <QString>

#include "client/catalogue/sensoren.h"
#include "client/context/context.h"

namespace vx::client {

// Shows the six texts on three tabs; true when accepted, and then all six are replaced by
// what the fields hold (in stored form, line breaks as ";"). `befehl` only chooses what
// "Standardtexte laden" loads.
bool EditMailTexte(ClientContext& ctx, const QString& befehl, TMailTexte& texte);

// Shows the placeholder window beside whatever is open, without waiting for it.
void ShowPlatzhalter(ClientContext& ctx);

}  // namespace vx::client
