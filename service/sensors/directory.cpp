/*
 * OK only when Param1 is non-empty and names an existing directory; a throw gives no result.
 */
#include "platform/fileio.h"
#include "platform/fspath.h"
#include "service/sensors/sensors.h"

namespace vx {

SensorResult CheckDirectory(TServiceEvent& e, const SensorContext&) {
  try {
    return !e.Param1.empty() && DirectoryExists(ToSystemPath(e.Param1));
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace vx
