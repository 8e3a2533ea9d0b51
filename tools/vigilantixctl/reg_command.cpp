#include "tools/vigilantixctl/reg_command.h"
namespace vx::ctl {
int RunRegCommand(const std::vector<std::string>&) { return 2; }
}  // namespace vx::ctl
