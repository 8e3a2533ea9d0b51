// The picture of a VM110 board behind the board view's value fields: our own vector drawing
// of a small experiment board with its screw terminals, drawn at a fixed size so the fields
// sit on the terminals they belong to.
#pragma once

#include <QRect>
#include <QWidget>

namespace vx::client {

class BoardBild : public QWidget {
  Q_OBJECT
 public:
  explicit BoardBild(QWidget* parent);

  static constexpr int kBreite = 640;
  static constexpr int kHoehe = 420;

  // Where the value fields go, in the picture's coordinates.
  static QRect AnalogEin(int nr);   // 1, 2: top left
  static QRect DigitalEin(int nr);  // 1 ... 5: below them
  static QRect Counter(int nr);     // 1, 2: beside digital inputs 1 and 2
  static QRect AnalogAus(int nr);   // 1, 2: top right
  static QRect DigitalAus(int nr);  // 1 ... 8: below them, 8 at the top
  static QRect Power();             // near the bottom

  QSize sizeHint() const override { return {kBreite, kHoehe}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vx::client
