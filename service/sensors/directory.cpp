#include "platform/codepage.h"
#include "platform/fileio.h"
#include "service/sensors/sensors.h"

namespace vx {

SensorResult CheckDirectory(TServiceEvent& e, const SensorContext&) {
  try {
    // The event holds CP1252; names on this file system are UTF-8.
    return !e.Param1.empty() && DirectoryExists(Cp1252ToUtf8(e.Param1));
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace vx
