/*
 * Formats and parses times of day in local time. Each formatter breaks the WallTime into parts
 * with localtime_r, and ParseTimeOfDay splits the text on colons and checks each field with
 * ParseField.
 */
#include "germantime.h"

#include <cstdio>
#include <ctime>

#include "textutil.h"

namespace vx {
namespace {

std::tm LocalParts(WallTime t) {
  // to_time_t drops fractions of a second, so formatting and SecondsOfDay work in whole seconds.
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm parts{};
  localtime_r(&secs, &parts);
  return parts;
}

std::optional<int> ParseField(std::string_view s, int max) {
  // One or two digits only; an empty field, as in "12::30", is refused.
  if (s.empty() || s.size() > 2) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v > max) return std::nullopt;
  return v;
}

}  // namespace

std::string FormatGermanDate(WallTime t) {
  std::tm p = LocalParts(t);
  char buf[32];
  // tm_mon counts from 0 and tm_year from 1900.
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", p.tm_mday, p.tm_mon + 1, p.tm_year + 1900);
  return buf;
}

std::string FormatGermanTime(WallTime t) {
  std::tm p = LocalParts(t);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", p.tm_hour, p.tm_min, p.tm_sec);
  return buf;
}

std::string FormatGermanDateTime(WallTime t) {
  return FormatGermanDate(t) + " " + FormatGermanTime(t);
}

std::optional<int> ParseTimeOfDay(std::string_view s) {
  s = TrimBlanks(s);
  size_t c1 = s.find(':');
  if (c1 == std::string_view::npos) return std::nullopt;
  size_t c2 = s.find(':', c1 + 1);
  auto h = ParseField(s.substr(0, c1), 23);
  // Without a second colon the minutes run to the end of the text; example: "7:05" gives 7 hours,
  // 5 minutes and 0 seconds, so 25500.
  auto m = ParseField(s.substr(c1 + 1, c2 == std::string_view::npos ? s.npos : c2 - c1 - 1), 59);
  std::optional<int> sec = 0;
  // A third colon lands in the seconds field and fails ParseField, so "1:2:3:4" is refused.
  if (c2 != std::string_view::npos) sec = ParseField(s.substr(c2 + 1), 59);
  if (!h || !m || !sec) return std::nullopt;
  return *h * 3600 + *m * 60 + *sec;
}

int SecondsOfDay(WallTime t) {
  std::tm p = LocalParts(t);
  return p.tm_hour * 3600 + p.tm_min * 60 + p.tm_sec;
}

}  // namespace vx
