#include <optional>

#include "platform/textutil.h"
#include "service/http/basicauth.h"
#include "service/http/ledimage.h"
#include "service/http/statusserver.h"
#include "service/http/statustext.h"

namespace vx {
namespace {

// Text from the network goes into log lines; a line break in it would forge further lines.
std::string LogSafe(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return out;
}

// The LED query: exactly one parameter (split at "&", kept whole) that is an integer.
std::optional<int32_t> LedColourQuery(std::string_view query) {
  if (query.empty() || query.find('&') != std::string_view::npos) return std::nullopt;
  return TryParseInt32(query);
}

}  // namespace

StatusResponse StatusHandler::Handle(const StatusRequest& request) {
  std::lock_guard<std::mutex> lock(http_lock_);
  StatusResponse response;
  log_.WriteLog("HTTP auf URL \"" + LogSafe(request.path) + "\" von IP \"" +
                LogSafe(request.peer_address) + ":" + std::to_string(request.peer_port) + "\"");
  response.body = kNotFoundText;
  const BasicCredentials creds = ParseBasicAuthorization(request.authorization);
  log_.WriteDebugLog("HTTP->Vor IsAnmeldungKorrekt User=\"" + LogSafe(creds.user) + "\"");
  if (!IsAnmeldungKorrekt(source_.Benutzer(), creds.user, creds.password, kRechtWebserver)) {
    response.status = 401;
    response.body = kRefusedText;
    response.challenge = true;
    return response;
  }
  log_.WriteDebugLog("HTTP->Nach IsAnmeldungKorrekt");
  if (request.path == "/getledimage.bmp") {
    if (auto colour = LedColourQuery(request.query)) {
      response.body = LedBitmap(static_cast<uint32_t>(*colour) & 0xFFFFFF);
      return response;
    }
  }
  if (request.path == "/getautostatus.app") {
    response.body = BuildStatusText(source_, clock_);
  } else if (request.path == "/getstatus.html") {
    response.body = BuildStatusPage(source_);
  }
  return response;
}

}  // namespace vx
