/*
 * Reads and writes one Konfig.cfg value through the shared client routines, passing the base
 * directory as a native path and the texts as CP1252.
 */
#include "client/context/context.h"

#include "client/common/ansi.h"

namespace vx::client {

QString ReadKonfigValue(const ClientContext& ctx, const QString& section, const QString& key) {
  try {
    return FromAnsi(
        ClientReadKonfigValue(ToNativePath(ctx.base_dir), ToAnsi(section), ToAnsi(key), "error"));
  } catch (...) {
    // An exception gives the same "error" as a missing key.
    return QStringLiteral("error");
  }
}

void WriteKonfigValue(const ClientContext& ctx, const QString& section, const QString& key,
                      const QString& value) {
  try {
    (void)ClientWriteKonfigValue(ToNativePath(ctx.base_dir), ToAnsi(section), ToAnsi(key),
                                 ToAnsi(value));
  } catch (...) {
  }
}

}  // namespace vx::client
