// `vigilantixctl [--dir DIR] service install|uninstall|start|stop|status [NAME]`: the watcher
// service through the same service manager layer the client uses (systemd, or the built-in
// manager where VIGILANTIX_SERVICE_DIR names its state directory). install and uninstall do
// what `VigilantixExe /install` and `/uninstall` of DIR do, for a server without a display.
// The online update's swap script stops the service with it.
#pragma once

#include <string>
#include <vector>

namespace vx::ctl {

// `args` are the words after "service"; `dir` the installation directory (ends with '/').
// Exit codes: 0 done (status: running); 1 failed; 2 wrong call (the usage of this command has
// been printed); status only: 3 not running, 4 not installed.
int RunServiceCommand(const std::string& dir, const std::vector<std::string>& args);

}  // namespace vx::ctl
