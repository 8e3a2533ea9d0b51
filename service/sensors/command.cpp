#include <string>
#include <vector>

#include "platform/fspath.h"
#include "platform/process.h"
#include "service/sensors/sensors.h"

namespace vx {
namespace {

constexpr int kCommandLimitMs = 10000;

}  // namespace

SensorResult CheckCommand(TServiceEvent& e, const SensorContext& ctx) {
  try {
    e.wert1.Set("");
    e.fehlerruecktext.Set("");
    const std::string& command = e.Param1;
    const std::string& filter = e.Param2;
    ctx.log.WriteDebugLog("Start GetConsoleOutput(" + command + ") Suchmaske=\"" + filter + "\"");

    bool started = false;
    std::string text;
    try {
      std::vector<std::string> lines;
      bool timed_out = false;
      // The shell gets the paths in the command line as the file system names them; the
      // output comes back as the bytes the command wrote.
      started = GetConsoleOutput(ToSystemPath(command), "", &lines, kCommandLimitMs, &timed_out);
      if (timed_out) {
        ctx.log.WriteDebugLog("GetConsoleOutput(" + command + ",) = Timeout (" +
                              std::to_string(kCommandLimitMs) + ")");
      }
      for (const std::string& line : lines) text += line + "\r\n";
      ctx.log.WriteDebugLog("Ende GetConsoleOutput(" + command + ")");
      ctx.log.WriteDebugLog("GetConsoleOutput AufgabeBlock Anfang:");
      ctx.log.WriteDebugLog(text);
      ctx.log.WriteDebugLog("GetConsoleOutput AufgabeBlock Ende");
    } catch (...) {
      started = false;
    }
    if (!started) {
      e.fehlerruecktext.Set("Fehler beim Ausf\xFChren");
      return false;
    }

    e.wert1.Set(text);
    // Only '*' and '?' make a mask; a filter with brackets alone is searched for as written.
    if (filter.find_first_of("*?") != std::string::npos) return MatchesMask(text, filter);
    return !filter.empty() && text.find(filter) != std::string::npos;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace vx
