// `vigilantixctl reg ...`: the registry store from the administrator's terminal.
#pragma once

#include <string>
#include <vector>

namespace vx::ctl {

// `args` are the words after "reg". Returns the exit code; 2 means a wrong call, after
// which the caller prints the usage text.
int RunRegCommand(const std::vector<std::string>& args);

}  // namespace vx::ctl
