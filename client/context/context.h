// What every window of the client shares: where the installation is, the configuration in
// memory, the style in use and how the program was started.
#pragma once

#include <QString>

#include "shared/konfig.h"

namespace vx::client {

inline constexpr char kClientVersion[] = "V1.04";
inline constexpr char kServiceName[] = "Vigilantix";
inline constexpr char kDefaultStyle[] = "Iceberg Classico";

struct ClientContext {
  QString base_dir;      // the client's own directory, ending with '/'
  QString own_program;   // base_dir + the client's file name
  QString first_arg;     // the first command-line argument, or empty
  TClientKonfig konfig;  // the one in-memory configuration all windows edit
  QString style_name;    // the style in effect
};

// Konfig.cfg in the base directory, one key: the text "error" when the key is missing or
// anything fails (so a stored "error" counts as missing). The writer swallows failures.
QString ReadKonfigValue(const ClientContext& ctx, const QString& section, const QString& key);
void WriteKonfigValue(const ClientContext& ctx, const QString& section, const QString& key,
                      const QString& value);

}  // namespace vx::client
