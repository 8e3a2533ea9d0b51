// `vigilantixctl init`: the first-run setup without a display.
#pragma once

#include <string>
#include <vector>

namespace vx::ctl {

// `args` are the words after "init"; `dir` ends with '/'. Exit code as in admin_common.h.
int RunInitCommand(const std::string& dir, const std::vector<std::string>& args);

}  // namespace vx::ctl
