// The event editor (TForm19, "Event"): one event of the in-memory events list.
#pragma once

#include "client/context/context.h"

namespace vx::client {

// Edits ctx.konfig.Events[index], or a new event for index -1; with `duplicate` the result is
// appended instead of overwriting. True when accepted and the list was changed; nothing in
// the list changes before that. The caller refreshes the events view.
bool EditEvent(ClientContext& ctx, int index, bool duplicate);

}  // namespace vx::client
