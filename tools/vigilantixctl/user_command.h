// `vigilantixctl user`: the users list without a display, under the main window's guard.
#pragma once

#include <string>
#include <vector>

namespace vx::ctl {

// `args` are the words after "user"; `dir` ends with '/'. Exit code as in admin_common.h.
int RunUserCommand(const std::string& dir, const std::vector<std::string>& args);

}  // namespace vx::ctl
