// The colour designs behind the named styles. Every name here is one of our own looks; the
// plain system look has no design.
#pragma once

#include <QRgb>
#include <QString>
#include <span>

namespace vx::client {

struct StyleDesign {
  const char* name;
  QRgb window;
  QRgb windowText;
  QRgb base;
  QRgb alternateBase;
  QRgb text;
  QRgb button;
  QRgb buttonText;
  QRgb highlight;
  QRgb highlightedText;
  QRgb toolTipBase;
  QRgb toolTipText;
  QRgb link;
  // Marks the selected tab, the focused field and the indicators; never carries text.
  QRgb accent;
  // Frames of group boxes, tabs, fields and headers.
  QRgb border;
};

// All designs, in no particular order.
std::span<const StyleDesign> StyleDesigns();

// The design carried under exactly this name, or nullptr.
const StyleDesign* FindStyleDesign(const QString& name);

}  // namespace vx::client
