/*
 * Creates and deletes a named network namespace with the ip tool. It runs ip and sysctl commands
 * inside it, and runs code on a thread that has joined it. Names combine the tag, the process id
 * and a counter, so concurrent runs and objects don't collide.
 */
#include "support/netns.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <thread>

namespace vx::test {
namespace {

constexpr char kIp[] = "/usr/sbin/ip";

}  // namespace

Netns::Netns(const std::string& tag)
    : name_("vx-" + tag + "-" + std::to_string(::getpid()) + "-" +
            std::to_string(counter_.fetch_add(1))) {
  const ProcessResult r = RunProcess(kIp, {"netns", "add", name_});
  // A failure is only recorded. Tests can check created() and error(), and the destructor deletes
  // only a namespace this object made.
  created_ = r.exit_code == 0;
  error_ = r.err;
}

Netns::~Netns() {
  if (created_) RunProcess(kIp, {"netns", "delete", name_});
}

std::string Netns::Ip(std::vector<std::string> args) const {
  args.insert(args.begin(), {"-n", name_});
  return Complaint(RunProcess(kIp, args), args);
}

std::string Netns::Sysctl(const std::string& setting) const {
  std::vector<std::string> args = {"netns", "exec", name_, "/usr/sbin/sysctl", "-qw", setting};
  return Complaint(RunProcess(kIp, args), args);
}

void Netns::Run(const std::function<void()>& fn) const {
  // setns on a fresh thread moves only that thread, so the caller stays in the host namespace;
  // join waits for `fn` to finish.
  std::thread t([&] {
    const int fd = ::open(("/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
    const bool entered = fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
    if (fd >= 0) ::close(fd);
    if (!entered) {
      ADD_FAILURE() << "cannot enter " << name_;
      return;
    }
    fn();
  });
  t.join();
}

std::string Netns::Complaint(const ProcessResult& r, const std::vector<std::string>& args) {
  if (r.exit_code == 0) return "";
  std::string line = "ip";
  for (const auto& s : args) line += " " + s;
  return line + ": " + r.err;
}

}  // namespace vx::test
