#include "client/relaishub/boardbild.h"

#include <QPainter>
#include <QPainterPath>

namespace vx::client {

using namespace Qt::StringLiterals;

namespace {

constexpr int kFeldHoehe = 24;
constexpr int kKlemmeBreite = 40;
constexpr int kKlemmeHoehe = 30;
constexpr int kName = 32;                         // the terminal's name beside it
constexpr int kLinks = 14;                        // left terminal strip
constexpr int kRechts = BoardBild::kBreite - 54;  // right terminal strip
constexpr int kFeldLinks = kLinks + kKlemmeBreite + kName + 6;
constexpr int kFeldRechts = kRechts - kName - 6;  // right edge of the right fields
constexpr int kOben = 44;                         // first terminal row
constexpr int kEingangOben = 140;                 // digital input 1
constexpr int kAusgangOben = 140;                 // digital output 8

int ZeileEin(int i) {  // top of terminal i of the left strip: A1, A2, gap, IN1 ... IN5, GND
  return i < 2 ? kOben + i * 36 : kEingangOben + (i - 2) * 36;
}
int ZeileAus(int i) {  // top of terminal i of the right strip: DA1, DA2, gap, OUT8 ... OUT1
  return i < 2 ? kOben + i * 36 : kAusgangOben + (i - 2) * 30;
}
QRect Feld(int x, int zeile_oben, int breite) {
  return {x, zeile_oben + (kKlemmeHoehe - kFeldHoehe) / 2, breite, kFeldHoehe};
}

void Klemme(QPainter& p, int x, int y, const QString& name, bool links) {
  p.setPen(QPen(QColor(20, 60, 110), 1));
  p.setBrush(QColor(40, 100, 170));
  p.drawRoundedRect(QRectF(x, y, kKlemmeBreite, kKlemmeHoehe - 2), 3, 3);
  // The screw head with its slot.
  const QPointF mitte(x + kKlemmeBreite / 2.0, y + (kKlemmeHoehe - 2) / 2.0);
  p.setBrush(QColor(200, 204, 210));
  p.setPen(QPen(QColor(90, 94, 100), 1));
  p.drawEllipse(mitte, 8, 8);
  p.drawLine(mitte + QPointF(-5, 5), mitte + QPointF(5, -5));
  // The silkscreen name on the board side, between the terminal and its value field.
  p.setPen(QColor(235, 240, 230));
  QFont f = p.font();
  f.setPixelSize(10);
  f.setBold(true);
  p.setFont(f);
  const QRect text = links ? QRect(x + kKlemmeBreite + 3, y, kName, kKlemmeHoehe - 2)
                           : QRect(x - kName - 3, y, kName, kKlemmeHoehe - 2);
  p.drawText(text, (links ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, name);
}

void Beschriftung(QPainter& p, const QRectF& r, const QString& text, int pixel, bool bold,
                  Qt::Alignment align = Qt::AlignCenter) {
  QFont f = p.font();
  f.setPixelSize(pixel);
  f.setBold(bold);
  p.setFont(f);
  p.setPen(QColor(235, 240, 230));
  p.drawText(r, align, text);
}

}  // namespace

BoardBild::BoardBild(QWidget* parent) : QWidget(parent) {
  setObjectName(u"Image1"_s);
  setFixedSize(kBreite, kHoehe);
}

QRect BoardBild::AnalogEin(int nr) {
  return Feld(kFeldLinks, ZeileEin(nr - 1), 60);
}
QRect BoardBild::DigitalEin(int nr) {
  return Feld(kFeldLinks, ZeileEin(nr + 1), 28);
}
QRect BoardBild::Counter(int nr) {
  return Feld(kFeldLinks + 36, ZeileEin(nr + 1), 64);
}
QRect BoardBild::AnalogAus(int nr) {
  return Feld(kFeldRechts - 60, ZeileAus(nr - 1), 60);
}
QRect BoardBild::DigitalAus(int nr) {
  return Feld(kFeldRechts - 28, ZeileAus(2 + 8 - nr), 28);
}
QRect BoardBild::Power() {
  return {kBreite / 2 + 16, kHoehe - 44, 22, 22};
}

void BoardBild::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), QColor(60, 64, 70));

  // The circuit board with its mounting holes.
  const QRectF platine = QRectF(rect()).adjusted(4, 4, -4, -4);
  p.setPen(QPen(QColor(10, 60, 30), 2));
  p.setBrush(QColor(24, 112, 58));
  p.drawRoundedRect(platine, 14, 14);
  p.setPen(QPen(QColor(190, 170, 90), 2));
  p.setBrush(QColor(60, 64, 70));
  for (const QPointF& loch :
       {platine.topLeft() + QPointF(18, 18), platine.topRight() + QPointF(-18, 18),
        platine.bottomLeft() + QPointF(18, -18), platine.bottomRight() + QPointF(-18, -18)}) {
    p.drawEllipse(loch, 7, 7);
  }

  // Copper traces from the terminals towards the controller, drawn first so the parts cover
  // their ends.
  p.setPen(QPen(QColor(40, 140, 75), 3));
  p.setBrush(Qt::NoBrush);
  const QRectF chip(kBreite / 2 - 70, 150, 140, 100);
  for (int i = 0; i < 8; ++i) {
    const int y = ZeileEin(i) + kKlemmeHoehe / 2;
    QPainterPath bahn(QPointF(kFeldLinks, y));  // from under the value field
    bahn.lineTo(kFeldLinks + 120, y);
    bahn.lineTo(chip.left(), chip.top() + 12 + i * 11);
    p.drawPath(bahn);
  }
  for (int i = 0; i < 10; ++i) {
    const int y = ZeileAus(i) + kKlemmeHoehe / 2;
    QPainterPath bahn(QPointF(kFeldRechts, y));
    bahn.lineTo(kFeldRechts - 90, y);
    bahn.lineTo(chip.right(), chip.top() + 8 + i * 9.4);
    p.drawPath(bahn);
  }

  // Terminals; the ground terminal closes the input strip.
  const QString ein[] = {u"A1"_s,  u"A2"_s,  u"IN1"_s, u"IN2"_s,
                         u"IN3"_s, u"IN4"_s, u"IN5"_s, u"GND"_s};
  for (int i = 0; i < 8; ++i) Klemme(p, kLinks, ZeileEin(i), ein[i], true);
  const QString aus[] = {u"DA1"_s,  u"DA2"_s,  u"OUT8"_s, u"OUT7"_s, u"OUT6"_s,
                         u"OUT5"_s, u"OUT4"_s, u"OUT3"_s, u"OUT2"_s, u"OUT1"_s};
  for (int i = 0; i < 10; ++i) Klemme(p, kRechts, ZeileAus(i), aus[i], false);

  // The controller with its pins, a crystal beside it.
  p.setPen(QPen(QColor(170, 174, 180), 2));
  for (int i = 0; i < 9; ++i) {
    const double x = chip.left() + 10 + i * 15;
    p.drawLine(QPointF(x, chip.top() - 6), QPointF(x, chip.top()));
    p.drawLine(QPointF(x, chip.bottom()), QPointF(x, chip.bottom() + 6));
  }
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(28, 28, 32));
  p.drawRoundedRect(chip, 4, 4);
  p.setBrush(QColor(60, 60, 66));
  p.drawEllipse(chip.topLeft() + QPointF(12, 12), 4, 4);
  Beschriftung(p, chip, u"USB I/O\nController"_s, 12, false);
  const QRectF quarz(chip.right() + 14, chip.top() + 30, 16, 34);
  p.setBrush(QColor(200, 204, 210));
  p.setPen(QPen(QColor(120, 124, 130), 1));
  p.drawRoundedRect(quarz, 7, 7);

  // The USB socket at the top edge.
  const QRectF usb(kBreite / 2 - 34, 4, 68, 40);
  p.setBrush(QColor(175, 180, 188));
  p.setPen(QPen(QColor(110, 115, 122), 2));
  p.drawRect(usb);
  p.setBrush(QColor(80, 84, 90));
  p.drawRect(usb.adjusted(12, 10, -12, -18));
  Beschriftung(p, QRectF(usb.left() - 40, usb.bottom() + 2, usb.width() + 80, 14), u"USB"_s, 11,
               true);

  // The address jumpers that tell up to four boards apart.
  for (int j = 0; j < 2; ++j) {
    const QRectF sk(kBreite / 2 - 52 + j * 64, 290, 40, 18);
    p.setBrush(QColor(28, 28, 32));
    p.setPen(Qt::NoPen);
    p.drawRect(sk);
    p.setBrush(QColor(220, 190, 60));
    p.drawEllipse(sk.center() + QPointF(-9, 0), 3, 3);
    p.drawEllipse(sk.center() + QPointF(9, 0), 3, 3);
    Beschriftung(p, QRectF(sk.left(), sk.bottom() + 2, sk.width(), 14),
                 j == 0 ? u"SK5"_s : u"SK6"_s, 10, true);
  }

  // The silkscreen title and the power lamp's name.
  Beschriftung(p, QRectF(chip.left() - 40, chip.top() - 44, chip.width() + 80, 18),
               u"USB INTERFACE BOARD"_s, 12, true);
  const QRect power = Power();
  Beschriftung(p, QRectF(power.left() - 70, power.top(), 62, power.height()), u"POWER"_s, 11, true,
               Qt::AlignRight | Qt::AlignVCenter);
  Beschriftung(p, QRectF(kFeldLinks + 36, ZeileEin(1) + 34, 80, 14), u"COUNTER"_s, 10, true,
               Qt::AlignLeft | Qt::AlignVCenter);
}

}  // namespace vx::client
