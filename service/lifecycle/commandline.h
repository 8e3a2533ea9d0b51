// The program's modes: one-shot hand-off modes by the first argument, installation by
// switches anywhere on the command line, and without arguments the service itself.
#pragma once

#include <string>
#include <vector>

namespace vx {

enum class ProgramMode { kService, kGetVersion, kExecuteCmd, kInstall, kUninstall };

struct CommandLine {
  ProgramMode mode = ProgramMode::kService;
  bool silent = false;
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);

// Each returns the process exit code and prints its confirmation unless silent.
int RunInstall(bool silent);
int RunUninstall(bool silent);
int RunService();

}  // namespace vx
