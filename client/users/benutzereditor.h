// The user editor (TForm20, "Benutzer"): one account of the in-memory users list.
#pragma once

#include "client/context/context.h"

namespace vx::client {

// Edits ctx.konfig.Benutzer[index], or a new account for index -1; with `duplicate` the
// result is appended instead of overwriting. True when accepted and the list was changed;
// nothing in the list changes before that. The caller refreshes the users view.
bool EditBenutzer(ClientContext& ctx, int index, bool duplicate);

}  // namespace vx::client
