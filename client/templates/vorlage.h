// The template wizard (TForm22): proposes events for a mail server machine and its mail
// domain; the list editing appends what the administrator takes over.
#pragma once

#include <QString>

#include "client/context/context.h"
#include "shared/events.h"

namespace vx::client {

// Runs the template `name` ("exchange" is the only one). True when the administrator took the
// proposals over; `result` then holds the ticked ones with the common settings (possibly
// none). False on "Abbrechen", Escape or closing by the frame.
bool RunVorlage(ClientContext& ctx, const QString& name, TEventListe* result);

}  // namespace vx::client
