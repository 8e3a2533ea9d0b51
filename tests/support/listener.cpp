/*
 * Binds loopback TCP sockets to ports the kernel picks and reads the chosen port back.
 * FullListener fills a backlog-0 accept queue with one connection; MakeRoom accepts that
 * connection and drops it again.
 */
#include "support/listener.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace vx::test {

LoopbackPort Bind(int backlog) {
  LoopbackPort p;
  p.fd.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // Port 0 is left in `sa`, so bind picks a free port and getsockname writes it back into `sa`.
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  if (::bind(p.fd.get(), reinterpret_cast<sockaddr*>(&sa), len) != 0 ||
      ::getsockname(p.fd.get(), reinterpret_cast<sockaddr*>(&sa), &len) != 0 ||
      (backlog >= 0 && ::listen(p.fd.get(), backlog) != 0)) {
    ADD_FAILURE() << "cannot set up a loopback port";
    return p;
  }
  p.port = ntohs(sa.sin_port);
  return p;
}

FullListener::FullListener() {
  EXPECT_TRUE(TcpConnect("127.0.0.1", listener.port, 1000, &occupant).ok());
}

void FullListener::MakeRoom() {
  // The accepted socket closes at the end of this scope, freeing the queue slot.
  SocketFd accepted(::accept(listener.fd.get(), nullptr, nullptr));
}

}  // namespace vx::test
