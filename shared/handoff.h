// The registry key the two programs share: versions, and the one-shot command exchange.
#pragma once

#include <string_view>

#include "platform/registry.h"

namespace vx {

inline constexpr std::string_view kVersion = "V1.04";
inline constexpr std::string_view kProductName = "Vigilantix";

inline constexpr RegHive kHandoffHive = RegHive::kLocalMachine;
inline constexpr std::string_view kHandoffKey = "Software\\Ostralis\\Vigilantix";

inline constexpr std::string_view kServerVersion = "ServerVersion";
inline constexpr std::string_view kServerName = "ServerName";
inline constexpr std::string_view kTmpServerVersion = "tmpServerVersion";
inline constexpr std::string_view kClientVersion = "ClientVersion";
inline constexpr std::string_view kTmpClientVersion = "tmpClientVersion";

}  // namespace vx
