/*
 * Sets an environment variable and, when the object goes away, restores its old value or removes
 * it if it had none.
 */
#include "support/scoped_env.h"

#include <cstdlib>

namespace vx::test {

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  const char* old = std::getenv(name);
  had_ = old != nullptr;
  if (had_) old_ = old;
  ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    ::setenv(name_, old_.c_str(), 1);
  } else {
    ::unsetenv(name_);
  }
}

}  // namespace vx::test
