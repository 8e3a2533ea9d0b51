// Our looks are the Fusion style dressed with a palette and a small style sheet per design.
// Fusion derives its frame colours from the window colour by darkening it, which leaves check
// boxes, radio buttons, spin boxes and buttons without a visible edge on dark windows; a thin
// proxy edges those in the design's own border and accent colours instead. The sheet cannot do
// it: a styled indicator or spin box loses the check mark and arrows Fusion draws.
#include "client/styles/styles.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>
#include <cmath>

#include "client/styles/style_designs.h"

namespace vx::client {

namespace {

double Channel(int value) {
  const double c = value / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& c) {
  return 0.2126 * Channel(c.red()) + 0.7152 * Channel(c.green()) + 0.0722 * Channel(c.blue());
}

double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor Mix(const QColor& from, const QColor& to, double t) {
  auto lerp = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
  return QColor(lerp(from.red(), to.red()), lerp(from.green(), to.green()),
                lerp(from.blue(), to.blue()));
}

// `fg` faded towards `bg` as far as `maxFade` allows while it keeps `floor` contrast, so
// placeholders and disabled texts look quieter without becoming unreadable.
QColor Faded(const QColor& fg, const QColor& bg, double maxFade, double floor) {
  for (double t = maxFade; t > 0.0; t -= 0.05) {
    const QColor candidate = Mix(fg, bg, t);
    if (Contrast(candidate, bg) >= floor) return candidate;
  }
  return fg;
}

QPalette BuildPalette(const StyleDesign& d) {
  const QColor window(d.window), windowText(d.windowText), base(d.base), text(d.text);
  const QColor button(d.button), buttonText(d.buttonText);
  // Starting from the button and window colours gives the bevel shades (light, mid, dark,
  // shadow) that Fusion draws with.
  QPalette p(button, window);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, windowText);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, QColor(d.alternateBase));
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, button);
  p.setColor(QPalette::ButtonText, buttonText);
  p.setColor(QPalette::BrightText, Contrast(Qt::white, base) >= Contrast(Qt::black, base)
                                       ? QColor(Qt::white)
                                       : QColor(Qt::black));
  p.setColor(QPalette::Highlight, QColor(d.highlight));
  p.setColor(QPalette::HighlightedText, QColor(d.highlightedText));
  p.setColor(QPalette::ToolTipBase, QColor(d.toolTipBase));
  p.setColor(QPalette::ToolTipText, QColor(d.toolTipText));
  p.setColor(QPalette::Link, QColor(d.link));
  p.setColor(QPalette::LinkVisited, QColor(d.link));
  p.setColor(QPalette::PlaceholderText, Faded(text, base, 0.4, 4.5));

  p.setColor(QPalette::Disabled, QPalette::WindowText, Faded(windowText, window, 0.6, 2.5));
  p.setColor(QPalette::Disabled, QPalette::Text, Faded(text, base, 0.6, 2.5));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, Faded(buttonText, button, 0.6, 2.5));
  p.setColor(QPalette::Disabled, QPalette::Highlight, Mix(QColor(d.highlight), window, 0.5));
  p.setColor(QPalette::Disabled, QPalette::HighlightedText,
             Faded(QColor(d.highlightedText), Mix(QColor(d.highlight), window, 0.5), 0.3, 2.5));
  return p;
}

QString StyleSheet(const StyleDesign& d, const QPalette& p) {
  const auto c = [](QRgb rgb) { return QColor(rgb).name(); };
  const QString disabledText = p.color(QPalette::Disabled, QPalette::Text).name();
  const QString disabledWindowText = p.color(QPalette::Disabled, QPalette::WindowText).name();
  // %1 window, %2 windowText, %3 base, %4 text, %5 button, %6 buttonText, %7 highlight,
  // %8 highlightedText, %9 toolTipBase, %10 toolTipText, %11 accent, %12 border,
  // %13 disabled text, %14 disabled window text.
  return QStringLiteral(
             "QToolTip { color: %10; background-color: %9; border: 1px solid %12; padding: 2px; "
             "}\n"
             "QGroupBox { border: 1px solid %12; border-radius: 4px; margin-top: 0.8em; "
             "padding-top: 0.4em; }\n"
             "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; "
             "left: 8px; padding: 0 3px; color: %2; }\n"
             "QGroupBox::title:disabled { color: %14; }\n"
             "QTabWidget::pane { border: 1px solid %12; border-radius: 3px; top: -1px; "
             "background: %1; }\n"
             "QTabBar::tab { color: %6; background: %5; border: 1px solid %12; "
             "border-top-left-radius: 4px; border-top-right-radius: 4px; padding: 4px 12px; "
             "margin-right: 2px; }\n"
             "QTabBar::tab:selected { color: %2; background: %1; border-top: 3px solid %11; "
             "border-bottom-color: %1; }\n"
             "QTabBar::tab:!selected { margin-top: 3px; }\n"
             "QTabBar::tab:!selected:hover { border-top-color: %11; }\n"
             "QTabBar::tab:disabled { color: %14; }\n"
             "QHeaderView::section { color: %6; background: %5; border: none; "
             "border-right: 1px solid %12; border-bottom: 1px solid %12; padding: 3px 6px; }\n"
             "QLineEdit, QComboBox { color: %4; background: %3; "
             "border: 1px solid %12; border-radius: 3px; padding: 2px 4px; "
             "selection-color: %8; selection-background-color: %7; }\n"
             "QLineEdit:focus, QComboBox:focus { border: 2px solid %11; padding: 1px 3px; }\n"
             "QLineEdit:disabled, QComboBox:disabled { color: %13; "
             "background: %1; }\n"
             "QAbstractItemView, QPlainTextEdit, QTextEdit { border: 1px solid %12; }\n"
             "QAbstractItemView:focus, QPlainTextEdit:focus, QTextEdit:focus { "
             "border-color: %11; }\n")
      .arg(c(d.window), c(d.windowText), c(d.base), c(d.text), c(d.button), c(d.buttonText),
           c(d.highlight), c(d.highlightedText), c(d.toolTipBase))
      .arg(c(d.toolTipText), c(d.accent), c(d.border), disabledText, disabledWindowText);
}

// What every look shares, the plain one included. Passwords are masked with "*"; styles
// would otherwise each pick their own dot. Buttons keep room beside their text: Fusion leaves
// a few pixels, and long German captions then touch the frame.
class CommonStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* ret) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(hint, option, widget, ret);
  }

  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                         const QWidget* widget) const override {
    QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
    if (type != CT_PushButton) return size;
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (button == nullptr || button->text.isEmpty()) return size;
    size.setWidth(std::max(size.width(), contents.width() + 2 * ButtonSidePadding(*option)));
    return size;
  }

  // Between a button's frame and its text, on each side: one "M" of the button's font.
  static int ButtonSidePadding(const QStyleOption& option) {
    return std::max(10, option.fontMetrics.horizontalAdvance(QLatin1Char('M')));
  }
};

class EdgedFusionStyle : public CommonStyle {
 public:
  EdgedFusionStyle(QColor border, QColor accent)
      : CommonStyle(QStyleFactory::create(QStringLiteral("Fusion"))),
        border_(border),
        accent_(accent) {}

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element == PE_PanelButtonCommand) {
      DrawButtonPanel(option, painter, widget);
      return;
    }
    if (element == PE_PanelMenu) {
      // The base draws a menu's edge a shade darker than the window; in dark looks that
      // vanishes against the list the menu opens over, so the look's own edge goes on top.
      QProxyStyle::drawPrimitive(element, option, painter, widget);
      painter->save();
      painter->setPen(border_);
      painter->setBrush(Qt::NoBrush);
      painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
      painter->restore();
      return;
    }
    if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton &&
        element != PE_IndicatorItemViewItemCheck) {
      QProxyStyle::drawPrimitive(element, option, painter, widget);
      return;
    }
    const bool enabled = option->state & State_Enabled;
    const bool focused =
        (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange);
    const QPalette::ColorGroup group = enabled ? QPalette::Normal : QPalette::Disabled;
    const QColor fill = (option->state & State_Sunken)
                            ? Mix(option->palette.color(group, QPalette::Base), accent_, 0.25)
                            : option->palette.color(group, QPalette::Base);
    const QColor mark = option->palette.color(group, QPalette::Text);
    QColor edge = (focused || (enabled && (option->state & State_MouseOver))) ? accent_ : border_;
    if (!enabled) edge = Mix(border_, option->palette.color(group, QPalette::Window), 0.4);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QRectF box = QRectF(option->rect).adjusted(1.5, 1.5, -1.5, -1.5);
    painter->setPen(QPen(edge, focused ? 2.0 : 1.2));
    painter->setBrush(fill);
    if (element == PE_IndicatorRadioButton) {
      const qreal side = std::min(box.width(), box.height());
      const QRectF circle(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
      painter->drawEllipse(circle);
      if (option->state & State_On) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(mark);
        painter->drawEllipse(circle.center(), side * 0.22, side * 0.22);
      }
    } else {
      painter->drawRoundedRect(box, 2.0, 2.0);
      painter->setPen(QPen(mark, std::max<qreal>(1.6, box.width() / 7.0), Qt::SolidLine,
                           Qt::RoundCap, Qt::RoundJoin));
      if (option->state & State_NoChange) {
        painter->drawLine(QPointF(box.left() + box.width() * 0.25, box.center().y()),
                          QPointF(box.right() - box.width() * 0.25, box.center().y()));
      } else if (option->state & State_On) {
        QPainterPath tick;
        tick.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
        tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
        tick.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.28);
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(tick);
      }
    }
    painter->restore();
  }

  // Fusion's own spin box, with its outer frame redrawn in the design's colours like the
  // other fields (the style sheet cannot frame a spin box without losing its arrows).
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control != CC_SpinBox) return;
    const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option);
    if (spin == nullptr || !spin->frame) return;
    const bool enabled = option->state & State_Enabled;
    QColor edge = (enabled && (option->state & State_HasFocus)) ? accent_ : border_;
    if (!enabled)
      edge = Mix(border_, option->palette.color(QPalette::Disabled, QPalette::Window), 0.4);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(edge, 1.0));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 2.0, 2.0);
    painter->restore();
  }

 private:
  // Fusion's button, edged in the design's border colour; the default button and the focused
  // one in the accent, so Enter's target is visible in every look.
  void DrawButtonPanel(const QStyleOption* option, QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawPrimitive(PE_PanelButtonCommand, option, painter, widget);
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (button != nullptr && (button->features & QStyleOptionButton::Flat) &&
        !(option->state & (State_Sunken | State_On))) {
      return;
    }
    const bool enabled = option->state & State_Enabled;
    const bool isDefault =
        button != nullptr && (button->features & QStyleOptionButton::DefaultButton);
    const bool focused =
        (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange);
    QColor edge =
        enabled && (isDefault || focused || (option->state & State_MouseOver)) ? accent_ : border_;
    if (!enabled)
      edge = Mix(border_, option->palette.color(QPalette::Disabled, QPalette::Window), 0.4);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(edge, isDefault && enabled ? 2.0 : 1.0));
    painter->setBrush(Qt::NoBrush);
    const qreal inset = isDefault && enabled ? 1.0 : 0.5;
    painter->drawRoundedRect(
        QRectF(option->rect).adjusted(inset, inset + 1.0, -inset - 1.0, -inset), 2.0, 2.0);
    painter->restore();
  }

  QColor border_;
  QColor accent_;
};

// The style the platform chose before we changed anything: the plain system look returns to it.
QString& PlatformStyleName() {
  static QString name;
  return name;
}

void RememberPlatformStyle(QApplication& app) {
  QString& name = PlatformStyleName();
  if (!name.isEmpty()) return;
  name = app.style() ? app.style()->name() : QString();
  if (name.isEmpty() || !QStyleFactory::keys().contains(name, Qt::CaseInsensitive)) {
    name = QStringLiteral("Fusion");
  }
}

void ApplyPlainLook(QApplication& app) {
  app.setStyleSheet(QString());
  QApplication::setStyle(new CommonStyle(QStyleFactory::create(PlatformStyleName())));
  // A palette without any role set resolves entirely to the style's and platform's own.
  QApplication::setPalette(QPalette());
}

}  // namespace

QStringList StyleNames() {
  QStringList names;
  names.reserve(static_cast<qsizetype>(StyleDesigns().size()) + 1);
  names.append(QString::fromLatin1(kSystemStyle));
  for (const StyleDesign& design : StyleDesigns()) names.append(QString::fromLatin1(design.name));
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseSensitive) < 0;
  });
  return names;
}

bool ApplyStyle(QApplication& app, const QString& name) {
  RememberPlatformStyle(app);
  const StyleDesign* design = FindStyleDesign(name);
  if (design == nullptr) {
    ApplyPlainLook(app);
    return name == QLatin1String(kSystemStyle);
  }
  const QPalette palette = BuildPalette(*design);
  // The sheet goes first so that the new style is wrapped only once.
  app.setStyleSheet(QString());
  QApplication::setStyle(new EdgedFusionStyle(QColor(design->border), QColor(design->accent)));
  QApplication::setPalette(palette);
  app.setStyleSheet(StyleSheet(*design, palette));
  return true;
}

}  // namespace vx::client
