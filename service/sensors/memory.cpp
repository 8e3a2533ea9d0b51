#include <string>
#include <string_view>

#include "platform/sysinfo.h"
#include "platform/textutil.h"
#include "service/sensors/sensors.h"

namespace vx {
namespace {

// Every control byte counts as white space at the ends, not only blanks and tabs.
std::string_view TrimControls(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

SensorResult CheckPercentRAMUsage(TServiceEvent& e, const SensorContext&) {
  try {
    e.wert1.Set("");
    e.fehlerruecktext.Set("");
    // The client stores the limit as "50%"; blanks around or inside are forgiven too.
    std::string cleaned;
    for (char c : e.Param1) {
      if (c != '%' && c != ' ') cleaned += c;
    }
    const std::optional<int32_t> limit = TryParseInt32(TrimControls(cleaned));
    if (!limit) {
      e.fehlerruecktext.Set("Ung\xFCltiger Vergleichswert \"" + e.Param1 + "\".");
      return false;
    }
    const int load = MemoryLoadPercent();
    if (load < 0) return std::nullopt;
    e.wert1.Set(std::to_string(load) + "%");
    return *limit >= 0 && load <= *limit;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace vx
