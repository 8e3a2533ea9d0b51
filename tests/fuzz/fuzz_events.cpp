// Both readers of the events file on arbitrary bytes; the client's list must survive its
// own writer unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shared/events.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  vx::TServiceEventListe service;
  vx::ParseServiceEvents(bytes, service, vx::ManualClock(0));
  for (const auto& e : service) {
    if (!e->aktiv) std::abort();
  }
  vx::TEventListe client;
  vx::ParseEventList(bytes, client);
  vx::TEventListe again;
  vx::ParseEventList(vx::SerializeEventList(client), again);
  if (again != client) std::abort();
  return 0;
}
