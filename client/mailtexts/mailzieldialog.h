// The recipients dialog (TForm4, "Mail Über/An"): which mail server an event uses and whom
// it writes to.
#pragma once

#include <QString>

#include "client/context/context.h"

namespace vx::client {

// Opens on `ziel` (server number text and recipients text); true when accepted, and then
// both are replaced.
bool EditMailZiel(ClientContext& ctx, MailZiel& ziel);

}  // namespace vx::client
