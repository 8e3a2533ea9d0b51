// VigilantixExe: the watcher service, and the one-shot modes the client starts it in.
#include <cstdio>
#include <string>
#include <vector>

#include "service/lifecycle/commandline.h"
#include "service/lifecycle/registrykeys.h"
#include "service/oneshot/oneshot.h"

int main(int argc, char** argv) {
  try {
    const vx::CommandLine cl =
        vx::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (cl.mode) {
      case vx::ProgramMode::kGetVersion:
        vx::WriteTmpServerVersion();
        return 0;
      case vx::ProgramMode::kExecuteCmd:
        // Whatever became of the request, the answer (or its absence) is in the registry key.
        vx::RunOneShotCommand(vx::OneShotEnvironmentFromProcess());
        return 0;
      case vx::ProgramMode::kInstall:
        return vx::RunInstall(cl.silent);
      case vx::ProgramMode::kUninstall:
        return vx::RunUninstall(cl.silent);
      case vx::ProgramMode::kService:
        return vx::RunService();
      case vx::ProgramMode::kUsage:
        std::fputs(vx::UsageText().c_str(), stderr);
        return vx::kUsageExitCode;
    }
  } catch (...) {
    std::fputs("VigilantixExe: unexpected failure\n", stderr);
  }
  return 1;
}
