// One sensor run once, outside the check cycle, the way an administrator or the client tries
// a check: a one-event list, no mail server, and the answer in the escaped three-part form.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "service/engine/engine.h"
#include "shared/answertext.h"

namespace vx {

// The keywords a sensor test accepts (exact, case-sensitive).
bool IsSensorTestKeyword(std::string_view keyword);

struct SensorTestResult {
  bool outage = true;  // the state machine's decision after inversion
  std::string wert1;
  std::string fehlerruecktext;
};

SensorTestResult RunSensorTest(std::string_view keyword, const std::array<std::string, 4>& params,
                               bool invert, const SensorTable& sensors, const Clock& clock);

// "TRUE\r" or "FALSE\r", the escaped value, CR, the escaped error text, CR.
std::string SensorTestAnswer(const SensorTestResult& r);

}  // namespace vx
