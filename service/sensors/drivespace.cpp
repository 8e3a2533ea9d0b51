#include <charconv>
#include <cstdint>

#include "platform/codepage.h"
#include "platform/sysinfo.h"
#include "platform/textutil.h"
#include "service/sensors/sensors.h"

namespace vx {

SensorResult CheckDriveSpace(TServiceEvent& e, const SensorContext& ctx) {
  try {
    // Param1 is not written back: other threads read the configuration without a lock. The
    // loader upper-cases it; only the letter matters here anyway.
    if (e.Param1.empty()) return std::nullopt;
    const int64_t free_bytes = DriveFreeBytes(ctx.own_dir, Cp1252Upper(e.Param1[0]));
    const std::optional<int32_t> min_mb = TryParseInt32(e.Param2);
    if (!min_mb) return std::nullopt;
    const int64_t threshold = int64_t{*min_mb} * 1024 * 1024;

    // to_chars, not printf: the decimal point must not follow a locale.
    char buf[64];
    const double mb = static_cast<double>(free_bytes) / 1024.0 / 1024.0;
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, mb, std::chars_format::fixed, 2);
    if (ec != std::errc()) return std::nullopt;
    e.wert1.Set(std::string(buf, end) + " MB");
    return free_bytes >= threshold;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace vx
