// A network namespace of this test run, deleted with the object: tests that need routes,
// addresses or ICMP answers of their own build them there instead of on the host.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "support/process.h"

namespace vx::test {

class Netns {
 public:
  // `tag` tells the namespaces of one run apart in `ip netns list`.
  explicit Netns(const std::string& tag);
  ~Netns();
  Netns(const Netns&) = delete;
  Netns& operator=(const Netns&) = delete;

  bool created() const { return created_; }
  const std::string& error() const { return error_; }
  const std::string& name() const { return name_; }

  // `ip -n <name> args`; what ip complained about, empty when it worked.
  std::string Ip(std::vector<std::string> args) const;
  std::string Sysctl(const std::string& setting) const;
  // Runs `fn` on a thread inside the namespace: what it opens lives there, as do the threads
  // it starts.
  void Run(const std::function<void()>& fn) const;

 private:
  static std::string Complaint(const ProcessResult& r, const std::vector<std::string>& args);

  static inline std::atomic<int> counter_{0};
  std::string name_;
  bool created_ = false;
  std::string error_;
};

}  // namespace vx::test
