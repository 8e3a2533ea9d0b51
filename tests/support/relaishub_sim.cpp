/*
 * Runs the relaishub-sim program as a child process for one test, and can stop it and start it
 * again on the same port. The constructor writes the state file before starting, so the
 * simulator's first read finds it. Start takes the listening port from the first line of the ready
 * file the simulator writes. Stop ends the process and keeps port_, so the next Start passes that
 * port back.
 */
#include "support/relaishub_sim.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/fileio.h"
#include "platform/textutil.h"
#include "support/process.h"

namespace vx::test {

RelaisHubSim::RelaisHubSim(const std::string& password_utf8, const std::string& state,
                           std::vector<std::string> extra)
    : password_(password_utf8), extra_(std::move(extra)) {
  SetState(state);
  Start();
}

RelaisHubSim::~RelaisHubSim() {
  Stop();
}

void RelaisHubSim::SetState(const std::string& state) const {
  (void)WriteFileAtomic(StateFile(), state);
}

bool RelaisHubSim::Start() {
  if (pid_ > 0) return true;
  const std::string ready = dir_.File("ready");
  ::unlink(ready.c_str());
  // port_ is 0 on the first start, so the simulator takes a kernel-chosen port; after Stop it
  // holds the port read earlier, so a restart reuses it.
  std::vector<std::string> args = {"--port",  std::to_string(port_), "--password",   password_,
                                   "--state", StateFile(),           "--ready-file", ready};
  args.insert(args.end(), extra_.begin(), extra_.end());
  pid_ = StartProcess(BuiltProgram("tools/relaishub-sim/relaishub-sim"), args, {},
                      dir_.File("sim.log"));
  if (pid_ < 0) return false;
  // Polls every 10 ms for about 10 s; an unparsable first line counts as failure.
  for (int waited = 0; waited < 10000; waited += 10) {
    std::string text;
    if (ReadWholeFile(ready, &text).ok() && !text.empty()) {
      const std::optional<int32_t> port = TryParseInt32(TrimBlanks(SplitLines(text).at(0)));
      if (port) port_ = *port;
      return port.has_value();
    }
    if (WaitProcess(pid_, 0) != -2) {  // gone, e.g. the port is taken
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Stop();
  return false;
}

void RelaisHubSim::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  if (WaitProcess(pid_, 5000) == -2) {
    ::kill(pid_, SIGKILL);
    WaitProcess(pid_, 5000);
  }
  pid_ = -1;
}

}  // namespace vx::test
