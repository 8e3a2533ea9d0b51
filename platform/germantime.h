// Dates and times in the German form used by logs, markers and mails, whatever the locale.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "clock.h"

namespace vx {

std::string FormatGermanDate(WallTime t);      // dd.mm.yyyy, local time
std::string FormatGermanTime(WallTime t);      // hh:mm:ss, local time
std::string FormatGermanDateTime(WallTime t);  // dd.mm.yyyy hh:mm:ss

// A time of day as "hh:mm:ss" or "hh:mm" (one or two digits each, blanks around allowed),
// hours 0-23, minutes and seconds 0-59. Gives the seconds since midnight.
std::optional<int> ParseTimeOfDay(std::string_view s);

// Seconds since local midnight of t.
int SecondsOfDay(WallTime t);

}  // namespace vx
