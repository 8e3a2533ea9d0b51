// The relay service's windows: the port configuration dialog (TForm23) and the live board
// view (TForm24).
#pragma once

#include <QString>

#include "client/context/context.h"

namespace vx::client {

// Opens on the remote address text (host[:port][@scrambled password]) and the
// port-and-condition text (e.g. "VM110.0.D3==1"); true when accepted with "Übernehmen", and
// then both are replaced. Nothing changes otherwise.
bool EditRelaisPort(ClientContext& ctx, QString& remote, QString& port_text);

// Shows board `karte` ("0" ... "3") of the relay service at `host_text` (host[:port]) until the
// user closes the window, refreshing it continuously. `kennwort` is plain.
void ShowVM110Status(ClientContext& ctx, const QString& host_text, const QString& karte,
                     const QString& kennwort);

}  // namespace vx::client
