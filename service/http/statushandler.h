// Answers one request of the status server: the Basic login, the four paths, the request
// log lines. What only changes when an evaluation ends (the status page, the events' part
// of the status text, their gzip forms) is built once per change and shared by the
// answers; the LED pictures of the configured colours are built once.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "service/http/gzip.h"
#include "service/http/refusallog.h"
#include "service/http/statussource.h"
#include "service/log/servicelog.h"

namespace vx {

inline constexpr std::string_view kNotFoundText = "404 - Not Found";
inline constexpr std::string_view kRefusedText = "Zugang verboten...";
inline constexpr std::string_view kRealm = "Zugriffsschutz!";

using SharedText = std::shared_ptr<const std::string>;

struct StatusRequest {
  std::string path;   // decoded, without the query
  std::string query;  // raw text after the first "?", empty when there is none
  std::string peer_address;
  int peer_port = 0;
  std::string authorization;    // the Authorization header's value, empty when missing
  std::string accept_encoding;  // the Accept-Encoding header's value, empty when missing
};

struct StatusResponse {
  int status = 200;
  bool challenge = false;  // a 401 asking for a Basic login in kRealm
  bool gzip = false;       // the body is gzip-encoded (Content-Encoding: gzip)
  bool varies = false;     // the body depends on Accept-Encoding
  std::string_view content_type = "text/html";
  // The body is these pieces one after the other; shared ones are not copied per answer.
  std::vector<SharedText> pieces;

  std::string Body() const;
};

class StatusHandler {
 public:
  StatusHandler(const StatusSource& source, ServiceLog& log, const Clock& clock)
      : source_(source), log_(log), clock_(clock) {}

  StatusResponse Handle(const StatusRequest& request);
  // Writes the count of refusals left out of the log, if any; for the server's stop.
  void FlushRefusalCount();

 private:
  // One answer body built at most once per state generation.
  struct CachedBody {
    std::mutex lock;
    std::optional<uint64_t> generation;
    SharedText plain;
    std::shared_ptr<const DeflatedText> deflated;  // made when a gzip client first asks
  };
  template <typename Build>
  SharedText Cached(CachedBody& cache, std::optional<uint64_t> generation, Build build,
                    std::shared_ptr<const DeflatedText>* deflated);

  void LogRequest(const StatusRequest& request, std::string_view user, bool passed);
  void LogLeftOut(uint64_t n);
  SharedText Led(uint32_t colour);
  StatusResponse StatusText(bool gzip);
  StatusResponse StatusPage(bool gzip);

  const StatusSource& source_;
  ServiceLog& log_;
  const Clock& clock_;
  RefusalLog refusals_;
  CachedBody page_;
  CachedBody text_blocks_;
  std::mutex led_lock_;
  std::map<uint32_t, SharedText> leds_;
};

}  // namespace vx
