// The client holds QString; files, the registry and shared/ hold CP1252 bytes. These two
// convert at that edge and nowhere else; file system names are UTF-8 and take the third.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace vx::client {

QString FromAnsi(std::string_view cp1252);
// Characters CP1252 cannot hold become '?'.
std::string ToAnsi(const QString& text);

// A path as the file system names it (UTF-8), for shared/ code that opens the file. Paths
// that go into a configuration file take ToAnsi like every other text.
std::string ToNativePath(const QString& path);

}  // namespace vx::client
