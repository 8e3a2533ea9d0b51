// Any text given to the unscrambler: no crash, and scrambling the bytes reads them back.
#include <cstdint>
#include <string>
#include <string_view>

#include "shared/scramble.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)vx::UnscrambleText(bytes);
  (void)vx::HexToStr(bytes);
  if (vx::UnscrambleText(vx::ScrambleText(bytes)) != bytes) __builtin_trap();
  return 0;
}
