// The program's modes: one-shot hand-off modes by the first argument, installation by
// switches anywhere on the command line, and without arguments the service itself. Arguments
// of which none is recognised are a mistake, never a service start.
#pragma once

#include <string>
#include <vector>

#include "platform/servicemanager.h"

namespace vx {

enum class ProgramMode { kService, kGetVersion, kExecuteCmd, kInstall, kUninstall, kUsage };

struct CommandLine {
  ProgramMode mode = ProgramMode::kService;
  bool silent = false;
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);

// For the terminal, in UTF-8; printed on standard error with exit status 2 for kUsage.
std::string UsageText();
inline constexpr int kUsageExitCode = 2;

// The service as /install registers it, `vigilantixctl service install` too, and as the
// package's unit is generated at build time: the program VigilantixExe in `dir`.
ServiceConfig VigilantixServiceConfig(const std::string& dir);

// Each returns the process exit code and prints its confirmation unless silent.
int RunInstall(bool silent);
int RunUninstall(bool silent);
// Only one service per installation directory: a second start ends at once with a message on
// standard error and exit status 1, before it has logged, mailed or listened.
int RunService();

}  // namespace vx
