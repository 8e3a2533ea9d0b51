// Runs one of our programs as a real process and collects what it printed.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vx::test {

struct ProcessResult {
  int exit_code = -1;  // -1 when it did not end normally
  std::string out;
  std::string err;
};

// `env` entries are added to (or replace in) the test's own environment.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::pair<std::string, std::string>>& env = {});

// Path of a program built into the build tree, e.g. "tools/vigilantixctl".
std::string BuiltProgram(const std::string& relative);

}  // namespace vx::test
