// The escaped form in which the service program hands a sensor's value and info text to the
// client: both travel inside one answer whose parts are separated by CR, so no control
// character may stay in them as it is.
#pragma once

#include <string>
#include <string_view>

namespace vx {

// Every "?" first, then control characters, backslash and both quotes, each as "?" and its
// code in two upper-case hex digits.
std::string EscapeAnswerText(std::string_view text);

// Undoes EscapeAnswerText. Only the escapes it writes are read back ("?5C", "?22", "?27",
// "?00" to "?1F" and "?3F", upper-case digits); anything else stays as it stands.
std::string UnescapeAntwort(std::string_view text);

// A sensor test's answer, "TRUE" or "FALSE", value and info text, each ended by a CR.
struct SensorTestAntwort {
  bool gueltig = false;  // false: some other answer (a refusal or a failure text)
  bool ok = false;       // "TRUE"
  std::string wert1;     // unescaped
  std::string info;      // unescaped
};
SensorTestAntwort ParseSensorTestAntwort(std::string_view answer);

}  // namespace vx
