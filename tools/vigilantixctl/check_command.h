// `vigilantixctl check`: one sensor run once, as the client's sensor test runs it.
#pragma once

#include <string>
#include <vector>

namespace vx::ctl {

// `args` are the words after "check". Exit code 0 no outage, 1 outage, 2 unknown keyword or
// wrong call (after which the caller prints the usage, unless the keyword was the problem).
int RunCheckCommand(const std::vector<std::string>& args, bool* usage_error);

}  // namespace vx::ctl
