// The client's way into the service program. The client never talks to the running service:
// it writes a request into the shared registry key, starts a second, short-lived run of
// VigilantixExe with one switch, and polls the key for the answer. Every call blocks its
// thread for at most its time limit and reports failures by the fixed texts of handoff.h.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace vx {

inline constexpr int kVersionTimeoutMs = 7001;
inline constexpr int kSensorTestTimeoutMs = 20000;
inline constexpr int kTestMailTimeoutMs = 30000;
inline constexpr int kHandoffPollMs = 100;

struct HandoffOptions {
  // Where VigilantixExe is looked for and started in, ending with '/'; empty: the directory
  // of the calling program, which is the common installation directory.
  std::string program_dir;
  // The registry store; empty: RegistryStore::DefaultPath(). The started program is told the
  // same one.
  std::string registry_path;
  const Clock* clock = &DefaultClock();
  std::function<void(int ms)> sleep;  // empty: the calling thread sleeps
  int version_timeout_ms = kVersionTimeoutMs;
};

// The directory of the running program, ending with '/'.
std::string OwnProgramDir();

// The service program's version: ServerVersion, or when that is empty, what the program
// itself writes in its "/getversion" mode. "n.e." when the key does not exist, "n.i." when the
// program could not be started, empty when no version was obtained.
std::string GetServerVersion(const HandoffOptions& options = {});

// Has the service program execute one command (a sensor keyword or "SendMail") with up to
// nine parameters and returns its answer, "Dienst nicht auffindbar." when the program is
// missing, or "unbekannter Fehler" when no usable answer came within `timeout_ms`. Afterwards
// all eleven request and answer values are empty and the started program has ended.
//
// One key carries one request: exchanges of several clients of this machine are made to take
// turns, and the time spent waiting for another one counts towards the time limit.
std::string ExecuteCMD(std::string_view befehl, const std::array<std::string, 9>& params,
                       int timeout_ms, const HandoffOptions& options = {});

}  // namespace vx
