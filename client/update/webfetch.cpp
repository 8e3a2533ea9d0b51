/*
 * WebGet and WebGetToFile each fill a Sink and call Get, which checks the scheme, sets up one
 * libcurl easy handle and runs the transfer synchronously. Write stores each chunk into the string
 * or the file descriptor and enforces max_bytes. Progress passes the received count to the
 * caller's callback. Both report through flags in Sink and ProgressState, which Get reads after
 * curl_easy_perform to pick the failure reason. curl_global_init runs once per process.
 */
#include "client/update/webfetch.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/clock.h"

namespace vx::client {
namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
  std::string* body = nullptr;
  int fd = -1;
  int64_t received = 0;
  int64_t max_bytes = 0;
  bool too_big = false;
  std::string write_error;
};

// Returning 0 instead of len makes libcurl abort the transfer. Example: max 1048576, received
// 1048000, a chunk of 1000 gives 1049000, which is over the limit, so nothing of that chunk is
// stored.
size_t Write(char* data, size_t size, size_t n, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t len = size * n;
  if (sink->received + static_cast<int64_t>(len) > sink->max_bytes) {
    sink->too_big = true;
    return 0;
  }
  if (sink->body != nullptr) {
    sink->body->append(data, len);
  } else {
    size_t done = 0;
    // write may take part of the buffer, so it is repeated until all bytes are out; EINTR retries,
    // and an error or zero result aborts.
    while (done < len) {
      const ssize_t w = ::write(sink->fd, data + done, len - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        sink->write_error = std::strerror(errno);
        return 0;
      }
      done += static_cast<size_t>(w);
    }
  }
  sink->received += static_cast<int64_t>(len);
  return len;
}

struct ProgressState {
  const WebOptions* options;
  const Sink* sink;
  bool aborted = false;
};

// A nonzero return aborts the transfer, and so does a callback that throws. Without a callback the
// transfer always continues.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* p = static_cast<ProgressState*>(user);
  if (!p->options->progress) return 0;
  try {
    if (p->options->progress(p->sink->received)) return 0;
  } catch (...) {
  }
  p->aborted = true;
  return 1;
}

bool AllowedScheme(const std::string& url, bool allow_http) {
  if (url.rfind("https://", 0) == 0) return true;
  return allow_http && url.rfind("http://", 0) == 0;
}

WebResult Get(const std::string& url, const WebOptions& options, Sink& sink) {
  WebResult r;
  if (!AllowedScheme(url, options.allow_http)) {
    r.address_refused = true;
    r.reason = "Adresse nicht zul\xE4ssig (nur https://): " + url;
    return r;
  }
  GlobalInit();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    r.reason =
        "libcurl nicht verf\xFC"
        "gbar";
    return r;
  }
  char error[CURL_ERROR_SIZE] = {};
  ProgressState progress{&options, &sink};
  // Redirects are held to the same protocols, so an https request cannot be redirected to http.
  const char* protocols = options.allow_http ? "http,https" : "https";
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // An empty file name turns the cookie engine on without reading any file.
  curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");  // cookies are kept for the one request
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.ca_file.empty()) {
    // Both the site's own authorities and the system's directory of trusted ones.
    curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
    curl_easy_setopt(c, CURLOPT_CAPATH, "/etc/ssl/certs");
  }
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connect_timeout_s));
  // Less than 1 byte a second for stall_timeout_s seconds ends the transfer.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stall_timeout_s));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Write);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &progress);
  const CURLcode code = curl_easy_perform(c);
  if (code == CURLE_OK) {
    r.ok = true;
    return r;
  }
  // The reason is chosen in this order: the size cap, then a failed write, then libcurl's error
  // buffer, then the generic text for the code.
  r.aborted = progress.aborted;
  r.certificate = code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE;
  if (sink.too_big) {
    r.reason =
        "Antwort gr\xF6\xDF"
        "er als " +
        std::to_string(options.max_bytes) + " Bytes";
  } else if (!sink.write_error.empty()) {
    r.reason = "Schreiben fehlgeschlagen: " + sink.write_error;
  } else {
    r.reason = error[0] != '\0' ? error : curl_easy_strerror(code);
  }
  return r;
}

}  // namespace

WebResult WebGet(const std::string& url, const WebOptions& options, std::string* body) {
  body->clear();
  Sink sink;
  sink.body = body;
  sink.max_bytes = options.max_bytes;
  WebResult r = Get(url, options, sink);
  // On failure the partial body is dropped, so the caller never sees part of an answer.
  if (!r.ok) body->clear();
  return r;
}

// Bytes written before a failure stay in the file.
WebResult WebGetToFile(const std::string& url, const WebOptions& options, int fd) {
  Sink sink;
  sink.fd = fd;
  sink.max_bytes = options.max_bytes;
  return Get(url, options, sink);
}

// Example with tick 12345: "a/v.txt" becomes "a/v.txt?12345", and "a?x=1" becomes "a?x=1&12345".
std::string CacheBusted(const std::string& url) {
  const std::string tick = std::to_string(DefaultClock().TickCount());
  return url + (url.find('?') != std::string::npos ? "&" : "?") + tick;
}

}  // namespace vx::client
