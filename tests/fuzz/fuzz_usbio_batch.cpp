// Any bytes given to the batch and record parsers: no crash, and whatever parses is written
// back byte for byte (a parse uses up every byte, so the form is unique).
#include <cstdint>
#include <string>
#include <string_view>

#include "shared/usbio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto liste = vx::ParseUsbIoBatch(bytes)) {
    if (vx::SerializeUsbIoBatch(*liste) != bytes) __builtin_trap();
  }
  if (auto befehl = vx::ParseUsbIoBefehl(bytes)) {
    if (vx::SerializeUsbIoBefehl(*befehl) != bytes) __builtin_trap();
  }
  size_t pos = 0;
  while (auto text = vx::ReadUsbIoText(bytes, pos)) {
    if (text->size() > static_cast<size_t>(vx::kUsbIoMaxLength) || pos > size) __builtin_trap();
  }
  return 0;
}
