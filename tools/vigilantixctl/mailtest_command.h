// `vigilantixctl mailtest`: the mail server editor's test mail through the service program.
#pragma once

#include <string>
#include <vector>

namespace vx::ctl {

int RunMailtestCommand(const std::string& dir, const std::vector<std::string>& args);

}  // namespace vx::ctl
