// The parts of a request head the status server reads itself: the request target, the
// Accept-Encoding and Authorization values, through the whole request handler. Input: the
// three values separated by line feeds. Every answer is 200 or 401; a gzip answer unpacks
// to the very bytes of the plain one.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "service/http/requesthead.h"
#include "service/http/statushandler.h"

namespace {

// A fixed status source with two directory events, the second marked as mailed, and one web user.
// The same instance answers every input.
class Source final : public vx::StatusSource {
 public:
  Source() {
    for (const char* name : {"Platte", "Br\xFC"
                                       "cke"}) {
      vx::TEventBlock block;
      block.aktiv = "X";
      block.event.Name = name;
      block.event.Befehl = "CheckDirectory";
      vx::AddEvent(events_, block, clock_);
    }
    events_.back()->Mail_sended = true;
    users_ = {{"X", "web", "pw", "Telefon", ";webserver;"}};
  }
  void ReadEvents(const std::function<void(const vx::TServiceEventListe&)>& read) const override {
    read(events_);
  }
  int32_t ThreadCount() const override { return 1; }
  std::string Standortname() const override { return "Ort"; }
  const vx::TBenutzerListe& Benutzer() const override { return users_; }
  vx::LedColours Leds() const override { return {65356, 255, 16777215}; }
  std::optional<uint64_t> StateGeneration() const override { return 1; }
  const vx::Clock& clock() const { return clock_; }

 private:
  // A manual clock keeps time fixed, so the two `Handle` calls for one input see the same state.
  vx::ManualClock clock_{1000, vx::WallTime(std::chrono::seconds(1772694489))};
  vx::TServiceEventListe events_;
  vx::TBenutzerListe users_;
};

// `16 + MAX_WBITS` makes zlib expect a gzip wrapper. Inflation runs in one call into a 64 KiB
// buffer, and it traps unless the stream ends there with no input left over.
std::string Gunzip(const std::string& gz) {
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) __builtin_trap();
  std::string out(1 << 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  z.avail_in = static_cast<uInt>(gz.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (inflate(&z, Z_FINISH) != Z_STREAM_END || z.avail_in != 0) __builtin_trap();
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // These are static, so they are built once and shared by all inputs.
  static Source source;
  static vx::ServiceLog log(source.clock());  // no log file: nothing is written
  static vx::StatusHandler handler(source, log, source.clock());

  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const size_t a = bytes.find('\n');
  // When there is no first line feed, `b` stays `npos` too, and both later values come out empty.
  const size_t b = a == std::string::npos ? a : bytes.find('\n', a + 1);
  const std::string target = bytes.substr(0, a);
  const std::string accept = a == std::string::npos ? "" : bytes.substr(a + 1, b - a - 1);
  const std::string auth = b == std::string::npos ? "" : bytes.substr(b + 1);

  const vx::RequestTarget t = vx::SplitRequestTarget(target);
  const size_t q = target.find('?');
  const std::string raw_path = target.substr(0, q);
  // Decoding can only shorten the path. Without a '%' it must equal the raw text before the first
  // '?', and the query must equal the raw text after it.
  if (t.path.size() > raw_path.size()) __builtin_trap();
  if (raw_path.find('%') == std::string::npos && t.path != raw_path) __builtin_trap();
  if (t.query != (q == std::string::npos ? "" : target.substr(q + 1))) __builtin_trap();

  vx::StatusRequest request{t.path, t.query, "10.0.0.1", 1, auth, accept};
  const vx::StatusResponse r = handler.Handle(request);
  if (r.status != 200 && r.status != 401) __builtin_trap();
  // A 401 answer, and only a 401 answer, carries the challenge.
  if ((r.status == 401) != r.challenge) __builtin_trap();
  if (r.gzip) {
    if (!vx::AcceptsGzip(accept)) __builtin_trap();
    // Without an Accept-Encoding the same request must come back unpacked, and the gzip body must
    // unpack to exactly its bytes.
    request.accept_encoding.clear();
    const vx::StatusResponse plain = handler.Handle(request);
    if (plain.gzip || Gunzip(r.Body()) != plain.Body()) __builtin_trap();
  }
  return 0;
}
