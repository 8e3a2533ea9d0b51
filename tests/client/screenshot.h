// A window that renders with content; under a real X server with VX_SCREENSHOT_DIR set, the
// picture is kept for a look by eye; VX_SCREENSHOT_STYLE names the look.
#pragma once

#include <QApplication>
#include <QImage>
#include <QSet>
#include <QWidget>
#include <QtTest>

namespace vx::test {

// The look the screenshot run asks for, else `fallback`.
inline QString ScreenshotStyle(const QString& fallback) {
  return qEnvironmentVariable("VX_SCREENSHOT_STYLE", fallback);
}

// More than a few colours: a window drawn with frames and text, not an empty rectangle.
inline void CheckRendered(QWidget* window, const QString& name) {
  QVERIFY(QTest::qWaitForWindowExposed(window));
  // Text fields lay out their document and scroll bars only after the first paint requests.
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  const QImage image = window->grab().toImage();
  QVERIFY(!image.isNull());
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 3) {
    for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
  }
  QVERIFY2(colours.size() > 8, qPrintable(name));
  const QString dir = qEnvironmentVariable("VX_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QString style = ScreenshotStyle(QStringLiteral("default")).toLower();
  style.replace(QLatin1Char(' '), QLatin1Char('_'));
  QVERIFY(image.save(QStringLiteral("%1/%2_%3.png").arg(dir, name, style)));
}

}  // namespace vx::test
