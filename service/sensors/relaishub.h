// The USB I/O board sensor: one input, analogue value or counter of a board that a RelaisHub
// service serves over TCP, compared against the fault condition of the event.
#pragma once

#include <cstdint>
#include <string>

#include "platform/lockedtext.h"
#include "service/log/servicelog.h"
#include "service/sensors/sensors.h"

namespace vx {

// For the connect and again for the answer of every exchange with the board.
inline constexpr int kRelaisHubLimitMs = 10000;

// What "GetAllInputs" reports; -1 for a field that is missing or not a whole number.
struct RelaisHubWerte {
  int32_t digital = -1;  // bit 0 = input 1 ... bit 4 = input 5
  int32_t analog1 = -1;
  int32_t analog2 = -1;
  int32_t counter1 = -1;
  int32_t counter2 = -1;
};

// Param1 host[:port][@scrambled password], Param2 the condition, Param3 "Ja"/"Nein"; true when
// the fault condition does not hold. Clears both texts first; never throws.
bool CheckRelaisHubBefehl(const std::string& remote_adresse, const std::string& bedingung,
                          const std::string& error_control, LockedText& fehlerruecktext,
                          LockedText& wert1, ServiceLog& log, int limit_ms = kRelaisHubLimitMs);

// `device` is "VM110." and the card digit; true when the values were read.
bool getAllWerteFrom_RelaisHub(const std::string& host, int port, const std::string& password,
                               const std::string& device, LockedText& fehlerruecktext,
                               RelaisHubWerte& werte, ServiceLog& log,
                               int limit_ms = kRelaisHubLimitMs);

// `counter` 1 resets counter 1, anything else counter 2; true when the board confirmed.
bool ClearUSBCounter(const std::string& host, int port, const std::string& password, int counter,
                     const std::string& device, ServiceLog& log, int limit_ms = kRelaisHubLimitMs);

SensorResult CheckRelaisHub(TServiceEvent& e, const SensorContext& ctx);

}  // namespace vx
