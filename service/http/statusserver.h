// The HTTP status server: the status page, the status text for the phone app and the LED
// pictures, each behind a Basic login of a user with the web right.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "service/http/statussource.h"
#include "service/listener.h"
#include "service/log/servicelog.h"

namespace vx {

inline constexpr std::string_view kNotFoundText = "404 - Not Found";
inline constexpr std::string_view kRefusedText = "Zugang verboten...";
inline constexpr std::string_view kRealm = "Zugriffsschutz!";

struct StatusRequest {
  std::string path;   // decoded, without the query
  std::string query;  // raw text after the first "?", empty when there is none
  std::string peer_address;
  int peer_port = 0;
  std::string authorization;  // the Authorization header's value, empty when missing
};

struct StatusResponse {
  int status = 200;
  std::string body;
  bool challenge = false;  // a 401 asking for a Basic login in kRealm
};

// Answers one request; requests are handled one at a time (the HTTP lock).
class StatusHandler {
 public:
  StatusHandler(const StatusSource& source, ServiceLog& log, const Clock& clock)
      : source_(source), log_(log), clock_(clock) {}

  StatusResponse Handle(const StatusRequest& request);

 private:
  const StatusSource& source_;
  ServiceLog& log_;
  const Clock& clock_;
  std::mutex http_lock_;
};

// Serves StatusHandler on all local IPv4 addresses at `port`.
std::unique_ptr<ServiceListener> MakeStatusServer(const StatusSource& source, ServiceLog& log,
                                                  const Clock& clock, uint16_t port);

}  // namespace vx
