/*
 * Turns one request into a response. Handle checks the Basic login first, sends refusals through
 * RefusalLog, and only after a passed login logs the request and picks an answer by path. Bodies
 * that depend only on the events are kept per state generation in a CachedBody with an optional
 * deflated form. Gzip answers are framed around these shared pieces. LED bitmaps are cached per
 * colour in a bounded map under their own mutex.
 */
#include "service/http/statushandler.h"

#include <optional>

#include "platform/textutil.h"
#include "service/http/basicauth.h"
#include "service/http/ledimage.h"
#include "service/http/metrics.h"
#include "service/http/requesthead.h"
#include "service/http/statustext.h"

namespace vx {
namespace {

// Colours asked for in queries are remembered up to this many; others are drawn per request.
constexpr size_t kMaxCachedLeds = 64;

// The LED query: exactly one parameter (split at "&", kept whole) that is an integer,
// percent-decoded like the path.
std::optional<int32_t> LedColourQuery(std::string_view query) {
  // A missing query or one with "&" gives nothing, so the LED path falls through to the other path
  // checks.
  if (query.empty() || query.find('&') != std::string_view::npos) return std::nullopt;
  return TryParseInt32(PercentDecode(query));
}

SharedText Share(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}

StatusResponse Plain(int status, std::string_view body) {
  StatusResponse r;
  r.status = status;
  r.pieces.push_back(Share(std::string(body)));
  return r;
}

}  // namespace

std::string StatusResponse::Body() const {
  std::string body;
  for (const SharedText& p : pieces) body += *p;
  return body;
}

template <typename Build>
SharedText StatusHandler::Cached(CachedBody& cache, std::optional<uint64_t> generation, Build build,
                                 std::shared_ptr<const DeflatedText>* deflated) {
  // Without a generation nothing is stored: each call builds the text and, when asked, deflates it
  // for this answer only.
  if (!generation) {
    SharedText text = Share(build());
    if (deflated) *deflated = std::make_shared<const DeflatedText>(Deflate(*text, true));
    return text;
  }
  std::lock_guard<std::mutex> lock(cache.lock);
  // The generation was read before building, so a change during the build leaves the
  // cache one generation behind and the next request builds again.
  if (!cache.generation || *cache.generation < *generation || !cache.plain) {
    cache.plain = Share(build());
    cache.deflated.reset();
    cache.generation = generation;
  }
  if (deflated) {
    // The deflated form is made on first gzip demand and dropped with each rebuild, so clients
    // without gzip never cause compression.
    if (!cache.deflated) {
      cache.deflated = std::make_shared<const DeflatedText>(Deflate(*cache.plain, true));
    }
    *deflated = cache.deflated;
  }
  return cache.plain;
}

void StatusHandler::LogLeftOut(uint64_t n) {
  if (n == 0) return;
  log_.WriteLog("HTTP: " + std::to_string(n) +
                " abgewiesene Anfragen ohne Anmeldung nicht protokolliert");
}

void StatusHandler::FlushRefusalCount() {
  try {
    // With final set, every withheld count is taken, whether or not its window ended. Exceptions
    // are swallowed so a failing log write cannot escape the server's stop.
    LogLeftOut(refusals_.TakeLeftOut(clock_.TickCount(), true));
  } catch (...) {
  }
}

void StatusHandler::LogRequest(const StatusRequest& request, std::string_view user, bool passed) {
  log_.WriteLog("HTTP auf URL \"" + MaskControlChars(request.path) + "\" von IP \"" +
                MaskControlChars(request.peer_address) + ":" + std::to_string(request.peer_port) +
                "\"");
  log_.WriteDebugLog("HTTP->Vor IsAnmeldungKorrekt User=\"" + MaskControlChars(user) + "\"");
  if (passed) log_.WriteDebugLog("HTTP->Nach IsAnmeldungKorrekt");
}

SharedText StatusHandler::Led(uint32_t colour) {
  std::lock_guard<std::mutex> lock(led_lock_);
  if (auto it = leds_.find(colour); it != leds_.end()) return it->second;
  SharedText bmp = Share(LedBitmap(colour));
  // Beyond kMaxCachedLeds entries, new colours are still drawn and returned but not kept, so the
  // first 64 distinct colours asked for stay cached.
  if (leds_.size() < kMaxCachedLeds) leds_.emplace(colour, bmp);
  return bmp;
}

StatusResponse StatusHandler::StatusText(bool gzip) {
  StatusResponse r;
  r.varies = true;
  const std::optional<uint64_t> generation = source_.StateGeneration();
  std::shared_ptr<const DeflatedText> blocks_z;
  SharedText blocks = Cached(
      text_blocks_, generation, [&] { return BuildStatusBlocks(source_); },
      gzip ? &blocks_z : nullptr);
  std::string header = BuildStatusHeader(source_, clock_);
  if (!gzip) {
    r.pieces = {Share(std::move(header)), std::move(blocks)};
    return r;
  }
  // The header compressed on its own, the blocks as compressed once, one gzip stream.
  const DeflatedText head_z = Deflate(header, false);
  r.gzip = true;
  // The middle piece aliases the cached deflated data and shares ownership with blocks_z.
  // CombineCrc joins the header's CRC with the blocks' CRC over the blocks' length, and the
  // trailer length is the sum of both uncompressed sizes.
  r.pieces = {Share(GzipHeader() + head_z.data), SharedText(blocks_z, &blocks_z->data),
              Share(GzipTrailer(CombineCrc(head_z.crc, blocks_z->crc, blocks_z->size),
                                head_z.size + blocks_z->size))};
  return r;
}

StatusResponse StatusHandler::StatusPage(bool gzip) {
  StatusResponse r;
  r.varies = true;
  std::shared_ptr<const DeflatedText> page_z;
  SharedText page = Cached(
      page_, source_.StateGeneration(), [&] { return BuildStatusPage(source_); },
      gzip ? &page_z : nullptr);
  if (!gzip) {
    r.pieces = {std::move(page)};
    return r;
  }
  r.gzip = true;
  // The page gets the same gzip framing around its single cached deflated body, with that body's
  // own CRC and size in the trailer.
  r.pieces = {Share(GzipHeader()), SharedText(page_z, &page_z->data),
              Share(GzipTrailer(page_z->crc, page_z->size))};
  return r;
}

StatusResponse StatusHandler::Handle(const StatusRequest& request) {
  const BasicCredentials creds = ParseBasicAuthorization(request.authorization);
  const bool passed =
      IsAnmeldungKorrekt(source_.Benutzer(), creds.user, creds.password, kRechtWebserver);
  const uint32_t tick = clock_.TickCount();
  if (!passed) {
    // A refusal first reports any count withheld in an ended window, then writes its own line only
    // while the window's five lines are not used up.
    const RefusalLog::Decision d = refusals_.Refused(tick);
    LogLeftOut(d.left_out);
    if (d.write) LogRequest(request, creds.user, false);
    StatusResponse r = Plain(401, kRefusedText);
    r.challenge = true;
    return r;
  }
  // An answered request also flushes a finished window's count, so withheld numbers do not wait
  // for the next refusal.
  LogLeftOut(refusals_.TakeLeftOut(tick));
  LogRequest(request, creds.user, true);
  if (request.path == "/getledimage.bmp") {
    if (auto colour = LedColourQuery(request.query)) {
      StatusResponse r;
      // Only the low 24 bits pick the colour, and a negative query wraps through uint32_t first,
      // so -1 becomes 0xFFFFFF.
      r.pieces.push_back(Led(static_cast<uint32_t>(*colour) & 0xFFFFFF));
      return r;
    }
  }
  const bool gzip = AcceptsGzip(request.accept_encoding);
  if (request.path == "/getautostatus.app") return StatusText(gzip);
  if (request.path == "/getstatus.html") return StatusPage(gzip);
  if (request.path == "/metrics") {
    StatusResponse r = Plain(200, BuildMetrics(source_, clock_));
    r.content_type = kMetricsContentType;
    return r;
  }
  return Plain(200, kNotFoundText);
}

}  // namespace vx
