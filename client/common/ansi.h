// The client holds QString; files, the registry and shared/ hold CP1252 bytes. These two
// convert at that edge and nowhere else.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace vx::client {

QString FromAnsi(std::string_view cp1252);
// Characters CP1252 cannot hold become '?'.
std::string ToAnsi(const QString& text);

}  // namespace vx::client
