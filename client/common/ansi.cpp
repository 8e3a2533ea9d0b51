/*
 * Converts between QString and CP1252 bytes through the platform code-page routines, and gives a
 * path the byte form QFile::encodeName uses for the file system.
 */
#include "client/common/ansi.h"

#include <QFile>

#include "platform/codepage.h"

namespace vx::client {

QString FromAnsi(std::string_view cp1252) {
  const std::u16string wide = Cp1252ToUtf16(cp1252);
  return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

std::string ToAnsi(const QString& text) {
  return Utf16ToCp1252(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                           static_cast<size_t>(text.size())));
}

std::string ToNativePath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

}  // namespace vx::client
