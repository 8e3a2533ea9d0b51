// A relaishub-sim process for a test: on a port the kernel chose, with a state file the test
// rewrites, and stopped and started again on the same port when a test needs the relay
// service to go away and come back.
#pragma once

#include <string>
#include <vector>

#include "support/tempdir.h"

namespace vx::test {

class RelaisHubSim {
 public:
  // `password_utf8` as on the command line; `extra` are further options such as
  // "--delay-ms", "2000" or "--no-answer". Check ok() afterwards.
  explicit RelaisHubSim(const std::string& password_utf8, const std::string& state,
                        std::vector<std::string> extra = {});
  ~RelaisHubSim();
  RelaisHubSim(const RelaisHubSim&) = delete;
  RelaisHubSim& operator=(const RelaisHubSim&) = delete;

  bool ok() const { return port_ > 0 && pid_ > 0; }
  int port() const { return port_; }
  std::string StateFile() const { return dir_.File("state.txt"); }
  // Replaced in one step, so the simulator never reads half a file.
  void SetState(const std::string& state) const;
  std::string State() const { return dir_.Read("state.txt"); }

  void Stop();
  // On the port it had before; false when it did not come up.
  bool Start();

 private:
  TempDir dir_;
  std::string password_;
  std::vector<std::string> extra_;
  int pid_ = -1;
  int port_ = 0;
};

}  // namespace vx::test
