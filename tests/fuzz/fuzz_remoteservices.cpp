// The picker's reading of another machine's systemctl answers (list-units and show).
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/servicelisting.h"

// The same bytes are read both as list-units output and as show output. Each listed service needs
// a name and a state from 1 to 7, and a failed parse leaves the list empty. Each path needs an id
// and stays on one line.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<vx::ListedService> services;
  vx::Status s = vx::ParseRemoteUnitList(text, &services);
  for (const auto& r : services) {
    if (r.name.empty() || static_cast<int>(r.state) < 1 || static_cast<int>(r.state) > 7) __builtin_trap();
  }
  if (!s.ok() && !services.empty()) __builtin_trap();
  std::map<std::string, std::string> paths;
  vx::ParseExecStartPaths(text, &paths);
  for (const auto& [id, path] : paths) {
    if (id.empty() || path.find('\n') != std::string::npos) __builtin_trap();
  }
  return 0;
}
