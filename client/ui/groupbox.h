// A group box that never gets narrower than its title: under a style sheet the title sits
// further in than the box's own size hint allows for, and a squeezed window then cuts it.
#pragma once

#include <QGroupBox>

namespace vx::client {

class TitledGroupBox : public QGroupBox {
  Q_OBJECT
 public:
  TitledGroupBox(const QString& title, QWidget* parent);
  QSize minimumSizeHint() const override;
};

}  // namespace vx::client
