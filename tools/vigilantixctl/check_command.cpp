/*
 * Runs the `check` subcommand. It reads an optional --invert, a keyword and up to four parameters,
 * converting each from UTF-8 to CP1252. It then runs one sensor test with logging switched off.
 * The outcome is printed as TRUE or FALSE followed by two escaped value lines.
 */
#include "tools/vigilantixctl/check_command.h"

#include <array>
#include <cstdio>
#include <filesystem>

#include "platform/codepage.h"
#include "platform/registry.h"
#include "service/engine/sensortest.h"

namespace vx::ctl {

int RunCheckCommand(const std::vector<std::string>& args, bool* usage_error) {
  *usage_error = false;
  size_t at = 0;
  bool invert = false;
  if (at < args.size() && args[at] == "--invert") {
    invert = true;
    ++at;
  }
  // Rejects a call with no keyword, or with more than five words after --invert (a keyword plus
  // more than four parameters).
  if (at >= args.size() || args.size() - at > 5) {
    *usage_error = true;
    return 2;
  }
  const std::string keyword = Utf8ToCp1252(args[at++]);
  if (!IsSensorTestKeyword(keyword)) {
    std::fputs(Cp1252ToUtf8("Befehl wird nicht unterst\xFCtzt.\n").c_str(), stderr);
    return 2;
  }
  std::array<std::string, 4> params;
  // The check above keeps i below 4. Parameters that are not given stay empty.
  for (size_t i = 0; at < args.size(); ++i, ++at) params[i] = Utf8ToCp1252(args[at]);

  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // If the link to the program cannot be read, the current directory "./" is used instead.
  std::string own_dir = ec ? std::string("./") : exe.parent_path().string() + "/";
  ServiceLog quiet;
  quiet.SetNoLog(true);
  SensorContext ctx{quiet, own_dir, RegistryStore::DefaultPath()};
  SensorTestResult r = RunSensorTest(keyword, params, invert, DefaultSensors(ctx), DefaultClock());

  // An outage prints "FALSE" and leads to exit code 1. No outage prints "TRUE" and exit code 0.
  std::string out = std::string(r.outage ? "FALSE" : "TRUE") + "\n" +
                    "wert1=" + EscapeAnswerText(r.wert1) + "\n" +
                    "fehlerruecktext=" + EscapeAnswerText(r.fehlerruecktext) + "\n";
  std::fputs(Cp1252ToUtf8(out).c_str(), stdout);
  return r.outage ? 1 : 0;
}

}  // namespace vx::ctl
