// Loopback TCP ports in the states a connecting client has to tell apart: listening, closed,
// and listening but too busy to complete a handshake.
#pragma once

#include <string>

#include "platform/tcpclient.h"

namespace vx::test {

// A loopback TCP port the kernel chose.
struct LoopbackPort {
  SocketFd fd;
  int port = 0;
  std::string At() const { return "127.0.0.1:" + std::to_string(port); }
};

// Listening with `backlog` >= 0, otherwise only bound, so that the port is closed but nobody
// else can take it.
LoopbackPort Bind(int backlog);

// A listener whose accept queue is taken by one connection nobody accepts: the kernel drops
// further handshakes, so a connect neither succeeds nor is refused until the queue has room.
struct FullListener {
  LoopbackPort listener = Bind(0);
  SocketFd occupant;
  FullListener();
  void MakeRoom();
};

}  // namespace vx::test
