// The service's state in the Prometheus text format (version 0.0.4), for the monitoring
// tools administrators already run beside this one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "service/http/statussource.h"

namespace vx {

inline constexpr std::string_view kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

// The number a sensor value begins with: "2048.00 MB" 2048, "85%" 85, "-3 ms" -3; none when
// it begins with something else.
std::optional<double> LeadingNumber(std::string_view wert1);

// A label value as the format wants it: UTF-8, with backslash, double quote and line feed
// escaped.
std::string MetricsLabelValue(std::string_view cp1252);

std::string BuildMetrics(const StatusSource& source, const Clock& clock);

}  // namespace vx
