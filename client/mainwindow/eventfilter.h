// The search over the events list: which events the events view shows for a search text.
#pragma once

#include <string>
#include <string_view>

#include "shared/events.h"

namespace vx::client {

// The prepared search text: empty when every event passes (an empty box, or the box still
// showing its "Suchen" placeholder), else the text in CP1252 capitals.
std::string EventSuchMuster(std::string_view suchfeld);

// True when the event passes: the pattern occurs in the event's search text, letter case
// ignored.
bool EventPasstFilter(const TEvent& e, std::string_view muster);

}  // namespace vx::client
