// The service program run once for the client: one request read from the shared registry key,
// carried out with the service's own sensor and mail code and rights, one answer written back.
// Nothing of such a run reaches the main log.
#pragma once

#include <array>
#include <string>

#include "platform/clock.h"
#include "service/mail/mailer.h"

namespace vx {

struct OneShotRequest {
  std::string befehl;
  std::array<std::string, 9> params;
};

// What a run takes from its surroundings; tests set their own.
struct OneShotEnvironment {
  std::string registry_path;  // the store the request is read from and the answer written to
  std::string own_dir;        // installation directory, ending with '/': Laufwerke.cfg
  const Clock* clock = &DefaultClock();
  MailOptions mail_options;
};

// The store named by VIGILANTIX_REGISTRY and the program's own directory.
OneShotEnvironment OneShotEnvironmentFromProcess();

// The answer to one request: "SendMail", a sensor test, or "Befehl wird nicht unterstützt.".
std::string ExecuteOneShot(const OneShotRequest& request, const OneShotEnvironment& env);

// The whole mode: reads and unscrambles the request, executes it and writes the scrambled
// answer, creating the key if needed. A key that cannot be read is answered with the empty
// text. Returns the answer; the process then ends with exit code 0 whatever happened.
std::string RunOneShotCommand(const OneShotEnvironment& env);

}  // namespace vx
