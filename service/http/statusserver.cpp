#include "service/http/statusserver.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace vx {
namespace {

// Enough threads that a few slow or idle clients cannot starve the others; each request
// still runs the handler alone.
constexpr size_t kWorkerThreads = 32;
// Nothing we serve reads a body; a large one is refused before it fills memory.
constexpr size_t kMaxBody = 64 * 1024;

StatusRequest ToStatusRequest(const httplib::Request& req) {
  StatusRequest r;
  r.path = req.path;
  const size_t q = req.target.find('?');
  if (q != std::string::npos) r.query = req.target.substr(q + 1);
  r.peer_address = req.remote_addr;
  r.peer_port = req.remote_port;
  r.authorization = req.get_header_value("Authorization");
  return r;
}

class StatusServer final : public ServiceListener {
 public:
  StatusServer(const StatusSource& source, ServiceLog& log, const Clock& clock, uint16_t port)
      : handler_(source, log, clock), port_(port) {}
  ~StatusServer() override { Stop(); }

  Status Start() override {
    Stop();
    server_ = std::make_unique<httplib::Server>();
    server_->new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    server_->set_payload_max_length(kMaxBody);
    server_->set_read_timeout(5, 0);
    server_->set_write_timeout(5, 0);
    server_->set_keep_alive_timeout(5);
    // Not the library's default options: its SO_REUSEPORT would let a second process bind
    // the same port and take part of the requests. TCP_NODELAY, inherited by accepted
    // connections: a short answer goes out in two writes (head, body), and under Nagle's
    // rule the second would wait for a delayed ACK.
    server_->set_socket_options([](socket_t sock) {
      int yes = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
      ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    });
    auto serve = [this](const httplib::Request& req, httplib::Response& res) {
      try {
        StatusResponse answer = handler_.Handle(ToStatusRequest(req));
        res.status = answer.status;
        if (answer.challenge) {
          res.set_header("WWW-Authenticate", "Basic realm=\"" + std::string(kRealm) + "\"");
        }
        res.set_content(std::move(answer.body), "text/html");
      } catch (...) {
        res.status = 500;
        res.set_content("Internal Server Error", "text/html");
      }
    };
    // The method is not looked at and every path goes to the one handler. Registered
    // handlers (rather than a pre-routing hook) let the server read and discard a request
    // body, so a kept-alive connection stays in step.
    const std::string any = ".*";
    server_->Get(any, serve);
    server_->Post(any, serve);
    server_->Put(any, serve);
    server_->Delete(any, serve);
    server_->Options(any, serve);
    server_->Patch(any, serve);
    errno = 0;
    if (!server_->bind_to_port("0.0.0.0", port_)) {
      const int err = errno;
      server_.reset();
      return Status::IOError(err != 0 ? std::strerror(err) : "Could not bind socket");
    }
    listen_ended_ = false;
    thread_ = std::thread([this] {
      try {
        server_->listen_after_bind();
      } catch (...) {
      }
      listen_ended_ = true;
    });
    // A stop before the accept loop runs would be missed by the library; wait for it.
    while (!server_->is_running() && !listen_ended_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Status::Ok();
  }

  void Stop() override {
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
  }

 private:
  StatusHandler handler_;
  uint16_t port_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::atomic<bool> listen_ended_{false};
};

}  // namespace

std::unique_ptr<ServiceListener> MakeStatusServer(const StatusSource& source, ServiceLog& log,
                                                  const Clock& clock, uint16_t port) {
  return std::make_unique<StatusServer>(source, log, clock, port);
}

}  // namespace vx
