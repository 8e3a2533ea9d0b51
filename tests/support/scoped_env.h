// An environment variable set for one scope: the programs a test starts read their paths
// and tools from the environment, and the next test must find it as it was.
#pragma once

#include <string>

namespace vx::test {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

}  // namespace vx::test
