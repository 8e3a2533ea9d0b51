// The INI reader and writer on arbitrary bytes: whatever the file holds, a key written is
// read back as written, and the rest of the file keeps its lines.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  vx::Profile p = vx::Profile::FromBytes(bytes);
  for (const char* section : {"Main", "MailServer", "HTTP", "SYSLOG"}) {
    for (const char* key : {"Standortname", "MAILHost_0", "HTTPPort", "aktiv"}) {
      std::string v = p.ReadString(section, key, "");
      if (v.size() > vx::Profile::kMaxValueLength) std::abort();
      (void)p.ReadInteger(section, key, 7);
    }
  }
  const size_t before = p.lines().size();
  p.WriteString("Main", "Standortname", "Standort 1");
  p.WriteInteger("HTTP", "HTTPPort", 9999);
  if (p.lines().size() > before + 4) std::abort();
  vx::Profile back = vx::Profile::FromBytes(p.ToBytes());
  if (back.ReadString("Main", "Standortname", "") != "Standort 1") std::abort();
  if (back.ReadInteger("HTTP", "HTTPPort", 0) != 9999) std::abort();
  return 0;
}
