// The named visual styles the client carries. Only the name is stored; the looks are ours.
#pragma once

#include <QString>
#include <QStringList>

class QApplication;

namespace vx::client {

// The plain system look: applying it removes every named style.
inline constexpr char kSystemStyle[] = "Windows";

// Every name the style list offers (the plain system look included), sorted by plain
// character comparison.
QStringList StyleNames();

// Applies `name` to the whole application; false (and the plain system look) for a name the
// client does not carry.
bool ApplyStyle(QApplication& app, const QString& name);

}  // namespace vx::client
