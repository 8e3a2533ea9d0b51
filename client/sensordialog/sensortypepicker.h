// The sensor type picker (TForm6, "Sensortyp auswählen").
#pragma once

#include <QString>

#include "client/context/context.h"

namespace vx::client {

// True only when the picker was accepted on a type other than `befehl`; `befehl` then names
// the chosen type.
bool ChooseSensorType(ClientContext& ctx, QString& befehl);

}  // namespace vx::client
