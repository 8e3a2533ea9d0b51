// Any line given to the wire unscrambler: no crash, and both sides' scrambling reads back.
#include <cstdint>
#include <string>
#include <string_view>

#include "shared/usbio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)vx::UnscrambleWire(bytes);
  (void)vx::UnscrambleWireUnits(bytes);
  for (vx::WireSide side : {vx::WireSide::kService, vx::WireSide::kClient}) {
    if (vx::UnscrambleWire(vx::ScrambleWire(bytes, side)) != bytes) __builtin_trap();
  }
  // The same bytes read as code units, which need not be CP1252 at all.
  std::u16string units;
  for (size_t i = 0; i + 1 < size; i += 2) {
    units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  }
  if (vx::UnscrambleWireUnits(vx::ScrambleWireUnits(units, vx::WireSide::kClient)) != units) {
    __builtin_trap();
  }
  return 0;
}
