#include "client/ui/groupbox.h"

#include <QStyle>
#include <QStyleOptionGroupBox>
#include <algorithm>

namespace vx::client {

TitledGroupBox::TitledGroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

QSize TitledGroupBox::minimumSizeHint() const {
  QSize size = QGroupBox::minimumSizeHint();
  QStyleOptionGroupBox option;
  initStyleOption(&option);
  const QRect label =
      style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this);
  // The title's own width, the indent the look gives it, and as much again after it.
  const int text = fontMetrics().horizontalAdvance(title());
  const int indent = std::max(label.left(), 8);
  size.setWidth(std::max(size.width(), std::max(text, label.width()) + 2 * indent));
  return size;
}

}  // namespace vx::client
