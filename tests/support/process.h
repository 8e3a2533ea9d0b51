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
// The same with `input` on the program's standard input (a pipe, closed after it).
ProcessResult RunProcessWithInput(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& input,
                                  const std::vector<std::pair<std::string, std::string>>& env = {});

// Starts a program in the background, its output going to `output_file` (or /dev/null when
// empty). Returns its pid, or -1.
int StartProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::pair<std::string, std::string>>& env = {},
                 const std::string& output_file = "");
// Waits up to `timeout_ms` for the process to end; its exit code, or -1 when it did not end
// normally, or -2 on timeout (the process then still runs).
int WaitProcess(int pid, int timeout_ms);

// Path of a program built into the build tree, e.g. "tools/vigilantixctl".
std::string BuiltProgram(const std::string& relative);

}  // namespace vx::test
