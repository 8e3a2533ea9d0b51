// The status check text a phone app polls, and the HTML status page for a browser.
#pragma once

#include <string>

#include "platform/clock.h"
#include "service/http/statussource.h"

namespace vx {

inline constexpr std::string_view kStatusTextTag = "vigilixcheckfile_v1";

// Header lines, then one "[start]" ... "[ende]" block per event; values unescaped.
std::string BuildStatusText(const StatusSource& source, const Clock& clock);
// The two parts of that text: the six header lines, which change with every request
// (tick, time, running workers), and the event blocks, which change only when an
// evaluation does.
std::string BuildStatusHeader(const StatusSource& source, const Clock& clock);
std::string BuildStatusBlocks(const StatusSource& source);

// The table of events with a good and a bad lamp each, German letters as entities.
std::string BuildStatusPage(const StatusSource& source);

}  // namespace vx
