#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fileio.h"
#include "platform/registry.h"
#include "service/sensors/sensors.h"

namespace vx {
namespace {

constexpr size_t kMaxBinaryBytes = 10000;

struct HivePrefix {
  std::string_view prefix;
  RegHive hive;
};

// Case-sensitive and in this order; anything else, "HKLM" included, is the local machine.
constexpr HivePrefix kHivePrefixes[] = {
    {"HKEY_CLASSES_ROOT", RegHive::kClassesRoot},
    {"HKEY_CURRENT_USER", RegHive::kCurrentUser},
    {"HKEY_USERS", RegHive::kUsers},
    {"HKEY_PERFORMANCE_DATA", RegHive::kPerformanceData},
    {"HKEY_CURRENT_CONFIG", RegHive::kCurrentConfig},
    {"HKEY_DYN_DATA", RegHive::kDynData},
};

}  // namespace

SensorResult CheckRegistry(TServiceEvent& e, const SensorContext& ctx) {
  try {
    const std::string_view full = e.Param1;
    RegHive hive = RegHive::kLocalMachine;
    for (const HivePrefix& h : kHivePrefixes) {
      if (full.starts_with(h.prefix)) {
        hive = h.hive;
        break;
      }
    }
    // Whatever comes before the first backslash is taken for the hive, spelled any way.
    const size_t first = full.find('\\');
    const std::string_view rest = first == std::string_view::npos ? full : full.substr(first + 1);
    const size_t last = rest.rfind('\\');
    const std::string_view key = last == std::string_view::npos ? "" : rest.substr(0, last);
    const std::string_view name = last == std::string_view::npos ? rest : rest.substr(last + 1);

    // A store that was never written has no keys; opening it would create it.
    if (!FileExists(ctx.registry_path)) return true;
    std::unique_ptr<RegistryStore> store;
    if (!RegistryStore::Open(ctx.registry_path, &store).ok()) return true;
    if (!store->OpenKeyReadOnly(hive, key).ok()) return true;
    RegValue value;
    if (!store->ReadValue(hive, key, name, &value).ok()) return true;

    // A value of a type without a text form can never equal Param2.
    std::string read = e.Param2 + "#";
    switch (value.type) {
      case RegType::kSz:
      case RegType::kExpandSz:
        read = value.text;
        break;
      case RegType::kDWord:
        read = std::to_string(static_cast<int32_t>(value.dword));
        break;
      case RegType::kBinary:
        if (value.bytes.size() > kMaxBinaryBytes) {
          e.wert1.Set(read);
          return std::nullopt;
        }
        read = value.bytes;
        break;
      case RegType::kMultiSz:
        break;
    }
    e.wert1.Set(read);
    return read != e.Param2;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace vx
