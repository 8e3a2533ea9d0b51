/*
 * Runs one sensor through the service program with ExecuteCMD and prints the parsed answer, with
 * its value and its info text escaped. The arguments fill a nine-slot parameter array: up to four
 * parameters go into slots 0 to 3, and slot 4 carries the invert flag as "1" or "0".
 */
#include "tools/vigilantixctl/test_command.h"

#include <array>
#include <iostream>

#include "platform/codepage.h"
#include "shared/answertext.h"
#include "shared/handoff_client.h"
#include "tools/vigilantixctl/admin_common.h"

namespace vx::ctl {
namespace {

constexpr const char* kHelp =
    "usage:\n"
    "  vigilantixctl [--dir DIR] test [--invert] KEYWORD [PARAM1 [PARAM2 [PARAM3 [PARAM4]]]]\n"
    "\n"
    "Has DIR/VigilantixExe run the sensor once in its /executecmd mode, with the service's\n"
    "own code and rights, through the registry key the client uses (VIGILANTIX_REGISTRY),\n"
    "and prints its answer: TRUE (no outage, exit 0) or FALSE (exit 1), then wert1= and\n"
    "fehlerruecktext= with ?XX escapes. Any other answer (an unknown keyword, no service\n"
    "program, no answer within 20 seconds) goes to standard error with exit 1.\n";

}  // namespace

int RunTestCommand(const std::string& dir, const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    std::cout << kHelp;
    return kExitOk;
  }
  size_t at = 0;
  bool invert = false;
  if (at < args.size() && args[at] == "--invert") {
    invert = true;
    ++at;
  }
  // The keyword and at most four parameters may follow --invert: for "test --invert PING host", at
  // is 1 and two words remain.
  if (at >= args.size() || args.size() - at > 5) {
    std::cerr << kHelp;
    return kExitUsage;
  }
  const std::string keyword = Utf8ToCp1252(args[at++]);
  std::array<std::string, 9> params;
  for (size_t i = 0; at < args.size(); ++i, ++at) params[i] = Utf8ToCp1252(args[at]);
  params[4] = invert ? "1" : "0";

  HandoffOptions options;
  options.program_dir = dir;
  const std::string answer = ExecuteCMD(keyword, params, kSensorTestTimeoutMs, options);
  const SensorTestAntwort a = ParseSensorTestAntwort(answer);
  // An answer that does not parse as a sensor result is shown raw on standard error with exit 1.
  if (!a.gueltig) {
    Complain(answer);
    return kExitFailed;
  }
  Print(std::string(a.ok ? "TRUE" : "FALSE") + "\nwert1=" + EscapeAnswerText(a.wert1) +
        "\nfehlerruecktext=" + EscapeAnswerText(a.info) + "\n");
  // FALSE also exits with 1, the same code as a failed call.
  return a.ok ? kExitOk : kExitFailed;
}

}  // namespace vx::ctl
