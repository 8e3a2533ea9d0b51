// `vigilantixctl test`: a sensor test through the service program, as the client's "Test".
#pragma once

#include <string>
#include <vector>

namespace vx::ctl {

int RunTestCommand(const std::string& dir, const std::vector<std::string>& args);

}  // namespace vx::ctl
