// HTTP GET for the online update, on libcurl: HTTPS with the certificate checked against the
// system's authorities (plus the site's own, when configured); plain http only where the
// caller allows it. Bodies are capped, and a server that stops sending is given up on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vx::client {

struct WebOptions {
  std::string ca_file;      // extra authorities (PEM); empty: the system's only
  bool allow_http = false;  // else only https:// (redirects included)
  int connect_timeout_s = 15;
  int stall_timeout_s = 30;  // fewer than one byte a second for this long ends the transfer
  int64_t max_bytes = 1 << 20;
  // Called while data arrives with the bytes received so far; false ends the transfer.
  std::function<bool(int64_t received)> progress;
};

struct WebResult {
  bool ok = false;
  bool certificate = false;      // the server's certificate did not verify
  bool aborted = false;          // `progress` asked to stop
  bool address_refused = false;  // a scheme other than https (or http where allowed)
  std::string reason;            // why it failed, for a message
};

// The body of a successful (2xx) answer into `body`.
WebResult WebGet(const std::string& url, const WebOptions& options, std::string* body);

// The body into the open file `fd` (written from its current position).
WebResult WebGetToFile(const std::string& url, const WebOptions& options, int fd);

// `url` with a changing number appended, so that no cache in between answers in its place:
// "&" and the tick count when it holds a "?" already, otherwise "?" and the tick count.
std::string CacheBusted(const std::string& url);

}  // namespace vx::client
