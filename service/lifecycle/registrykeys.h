// The service program's own values in the shared registry key. Every failure (no store,
// no rights) is ignored: the operation then has no effect.
#pragma once

namespace vx {

void WriteServerVersion();     // ServerVersion and ServerName
void WriteTmpServerVersion();  // for the client's version query
void RemoveRegistryKey();      // every value of the key, the client's too, then the key

}  // namespace vx
