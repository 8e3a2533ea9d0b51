// `vigilantixctl events list`: the events of an installation, one line each.
#pragma once

#include <string>
#include <vector>

namespace vx::ctl {

int RunEventsCommand(const std::string& dir, const std::vector<std::string>& args);

}  // namespace vx::ctl
