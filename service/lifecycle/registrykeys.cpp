/*
 * Writes and removes the service's values under the shared handoff key, opening the store at its
 * default path anew for each call.
 */
#include "service/lifecycle/registrykeys.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shared/handoff.h"

namespace vx {
namespace {

std::unique_ptr<RegistryStore> OpenStore() {
  std::unique_ptr<RegistryStore> store;
  if (!RegistryStore::Open(RegistryStore::DefaultPath(), &store).ok()) return nullptr;
  return store;
}

void WriteString(RegistryStore& store, std::string_view name, std::string_view value) {
  (void)store.WriteValue(kHandoffHive, kHandoffKey, name, RegValue::String(std::string(value)));
}

}  // namespace

void WriteServerVersion() {
  if (auto store = OpenStore()) {
    WriteString(*store, kServerVersion, kVersion);
    WriteString(*store, kServerName, kProductName);
  }
}

void WriteTmpServerVersion() {
  if (auto store = OpenStore()) WriteString(*store, kTmpServerVersion, kVersion);
}

void RemoveRegistryKey() {
  auto store = OpenStore();
  if (!store) return;
  // Each value is deleted before the key itself; when listing fails, deleting the key is still
  // tried.
  std::vector<std::pair<std::string, RegValue>> values;
  if (store->ListValues(kHandoffHive, kHandoffKey, &values).ok()) {
    for (const auto& [name, value] : values) {
      (void)store->DeleteValue(kHandoffHive, kHandoffKey, name);
    }
  }
  (void)store->DeleteKey(kHandoffHive, kHandoffKey);
}

}  // namespace vx
