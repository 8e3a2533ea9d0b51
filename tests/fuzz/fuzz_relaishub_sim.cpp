// The relay simulator's request handler on any line, raw and wrapped as a client's scrambled
// batch: no crash, and every answer is a readable batch with one record per request record.
#include <cstdint>
#include <string>
#include <string_view>

#include "shared/usbio.h"
#include "tools/relaishub-sim/relaishub_sim.h"

namespace {

constexpr std::string_view kState =
    "VM110.0.connected=1\nVM110.0.D=31\nVM110.0.C1=7\nVM110.2.connected=1\nVM110.2.A1=x\n";

void Check(std::string_view line) {
  vx::sim::SimState state = vx::sim::SimState::Parse(kState);
  const std::string answer = vx::sim::HandleRequestLine(line, "pw", state);
  if (answer.empty()) return;
  const auto request = vx::ParseUsbIoBatch(vx::UnscrambleWire(line));
  const auto reply = vx::ParseUsbIoBatch(vx::UnscrambleWire(answer));
  if (!request || !reply || request->size() != reply->size()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Check(bytes);
  Check(vx::ScrambleWire(bytes, vx::WireSide::kClient));
  // The state file text too: whatever it holds, it is written back readable.
  vx::sim::SimState state = vx::sim::SimState::Parse(bytes);
  state.Set("VM110.0.C1", "0");
  if (vx::sim::SimState::Parse(state.Serialize()).Get("VM110.0.C1", "") != "0") __builtin_trap();
  return 0;
}
