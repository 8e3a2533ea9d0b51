// The sensor parameter dialog (TForm5): the sensor part of one event.
#pragma once

#include "client/context/context.h"
#include "shared/events.h"

namespace vx::client {

// Lays the dialog out from `event` and shows it modally; true when accepted, and then
// Befehl, Param1 to Param4, invertEvent_1, Pruefzeit and the six texts of `event` are
// replaced. Nothing of `event` changes otherwise.
bool EditSensor(ClientContext& ctx, TEvent& event);

}  // namespace vx::client
