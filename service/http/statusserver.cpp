#include "service/http/statusserver.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "service/http/requesthead.h"

namespace vx {
namespace {

// Event-driven: a few threads serve every connection, so clients that dribble or idle
// hold a socket and a little memory, never a thread. The limits bound what clients
// without a login can take: the request head must fit the per-connection memory (a
// browser's head with a login is well below it), one address cannot hold more than a
// share of the connections, and a connection that sends nothing for a while is closed.
constexpr unsigned kThreads = 2;
constexpr unsigned kConnectionLimit = 512;
constexpr unsigned kConnectionsPerAddress = 32;
constexpr unsigned kIdleSeconds = 10;
constexpr size_t kConnectionMemory = 32 * 1024;
// Nothing we serve reads a body; a large one is refused rather than read to its end.
constexpr size_t kMaxBody = 64 * 1024;

struct RequestState {
  std::string raw_target;
  bool head_seen = false;
  size_t body_bytes = 0;
};

std::string PeerAddress(MHD_Connection* connection, int* port) {
  *port = 0;
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (info == nullptr || info->client_addr == nullptr) return {};
  char text[INET6_ADDRSTRLEN] = {};
  if (info->client_addr->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(info->client_addr);
    *port = ntohs(in->sin_port);
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
  } else if (info->client_addr->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(info->client_addr);
    *port = ntohs(in6->sin6_port);
    inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
  }
  return text;
}

std::string HeaderValue(MHD_Connection* connection, const char* name) {
  const char* v = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
  return v ? std::string(v) : std::string();
}

MHD_Result Queue(MHD_Connection* connection, StatusResponse answer) {
  auto* keep = new std::vector<SharedText>(std::move(answer.pieces));
  std::vector<MHD_IoVec> iov;
  iov.reserve(keep->size());
  for (const SharedText& p : *keep) {
    if (!p->empty()) iov.push_back({p->data(), p->size()});
  }
  MHD_Response* response = MHD_create_response_from_iovec(
      iov.data(), static_cast<unsigned>(iov.size()),
      [](void* cls) { delete static_cast<std::vector<SharedText>*>(cls); }, keep);
  if (response == nullptr) {
    delete keep;
    return MHD_NO;
  }
  MHD_add_response_header(response, "Content-Type", std::string(answer.content_type).c_str());
  if (answer.challenge) {
    MHD_add_response_header(response, "WWW-Authenticate",
                            ("Basic realm=\"" + std::string(kRealm) + "\"").c_str());
  }
  if (answer.gzip) MHD_add_response_header(response, "Content-Encoding", "gzip");
  if (answer.varies) MHD_add_response_header(response, "Vary", "Accept-Encoding");
  const MHD_Result rc =
      MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
  MHD_destroy_response(response);
  return rc;
}

MHD_Result QueueText(MHD_Connection* connection, int status, std::string text) {
  StatusResponse r;
  r.status = status;
  r.pieces.push_back(std::make_shared<const std::string>(std::move(text)));
  return Queue(connection, std::move(r));
}

class StatusServer final : public ServiceListener {
 public:
  StatusServer(const StatusSource& source, ServiceLog& log, const Clock& clock, uint16_t port)
      : handler_(source, log, clock), port_(port) {}
  ~StatusServer() override { Stop(); }

  Status Start() override {
    Stop();
    // Our own listening socket, so that a port in use is reported with its reason. No
    // SO_REUSEPORT: a second process must not be able to bind the same port and take part
    // of the requests.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return Status::IOError(std::strerror(errno));
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port_);
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd, SOMAXCONN) != 0) {
      const int err = errno;
      ::close(fd);
      return Status::IOError(std::strerror(err));
    }
    daemon_ = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_TURBO, 0, nullptr, nullptr,
        &StatusServer::Access, this, MHD_OPTION_LISTEN_SOCKET, fd, MHD_OPTION_THREAD_POOL_SIZE,
        kThreads, MHD_OPTION_CONNECTION_LIMIT, kConnectionLimit, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
        kConnectionsPerAddress, MHD_OPTION_CONNECTION_TIMEOUT, kIdleSeconds,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory, MHD_OPTION_URI_LOG_CALLBACK,
        &StatusServer::UriLog, this, MHD_OPTION_NOTIFY_COMPLETED, &StatusServer::Completed, this,
        MHD_OPTION_NOTIFY_CONNECTION, &StatusServer::Connected, this, MHD_OPTION_END);
    if (daemon_ == nullptr) {
      const int err = errno;
      ::close(fd);
      return Status::IOError(err != 0 ? std::strerror(err) : "HTTP server could not start");
    }
    return Status::Ok();
  }

  void Stop() override {
    if (daemon_ == nullptr) return;
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
    handler_.FlushRefusalCount();
  }

 private:
  // Called with the request target as it came, before the library decodes it: the path is
  // decoded here and the query kept raw.
  static void* UriLog(void*, const char* uri, MHD_Connection*) {
    try {
      auto* state = new RequestState;
      state->raw_target = uri ? uri : "";
      return state;
    } catch (...) {
      return nullptr;
    }
  }

  static void Completed(void*, MHD_Connection*, void** req_cls, MHD_RequestTerminationCode) {
    delete static_cast<RequestState*>(*req_cls);
    *req_cls = nullptr;
  }

  // A short answer goes out in two writes (head, body); under Nagle's rule the second
  // would wait for the client's delayed ACK.
  static void Connected(void*, MHD_Connection* connection, void**,
                        MHD_ConnectionNotificationCode code) {
    if (code != MHD_CONNECTION_NOTIFY_STARTED) return;
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (info == nullptr) return;
    int yes = 1;
    ::setsockopt(info->connect_fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  }

  static MHD_Result Access(void* cls, MHD_Connection* connection, const char* url, const char*,
                           const char*, const char*, size_t* upload_size, void** req_cls) {
    try {
      auto* self = static_cast<StatusServer*>(cls);
      auto* state = static_cast<RequestState*>(*req_cls);
      if (state == nullptr) {
        state = new RequestState;
        state->raw_target = url ? url : "";
        *req_cls = state;
      }
      // The method is not looked at. A body is read and dropped, so a kept-alive
      // connection stays in step; the answer follows once it has been read.
      if (!state->head_seen) {
        state->head_seen = true;
        return MHD_YES;
      }
      if (*upload_size != 0) {
        state->body_bytes += *upload_size;
        *upload_size = 0;
        if (state->body_bytes > kMaxBody) {
          return QueueText(connection, MHD_HTTP_CONTENT_TOO_LARGE, "Payload Too Large");
        }
        return MHD_YES;
      }
      RequestTarget target = SplitRequestTarget(state->raw_target);
      StatusRequest request;
      request.path = std::move(target.path);
      request.query = std::move(target.query);
      request.peer_address = PeerAddress(connection, &request.peer_port);
      request.authorization = HeaderValue(connection, MHD_HTTP_HEADER_AUTHORIZATION);
      request.accept_encoding = HeaderValue(connection, MHD_HTTP_HEADER_ACCEPT_ENCODING);
      return Queue(connection, self->handler_.Handle(request));
    } catch (...) {
      try {
        return QueueText(connection, MHD_HTTP_INTERNAL_SERVER_ERROR, "Internal Server Error");
      } catch (...) {
        return MHD_NO;
      }
    }
  }

  StatusHandler handler_;
  uint16_t port_;
  MHD_Daemon* daemon_ = nullptr;
};

}  // namespace

std::unique_ptr<ServiceListener> MakeStatusServer(const StatusSource& source, ServiceLog& log,
                                                  const Clock& clock, uint16_t port) {
  return std::make_unique<StatusServer>(source, log, clock, port);
}

}  // namespace vx
