// Pictures of windows for a look by eye. CheckRendered insists a window drew something and,
// with VX_SCREENSHOT_DIR set, keeps its grab; Screenshot, under a real X server with a window
// manager (QT_QPA_PLATFORM=xcb), takes the window from the screen with its frame.
#pragma once

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QWidget>
#include <QWindow>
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

namespace vx::client::test {

inline QString ScreenshotDir() {
  return qEnvironmentVariable("VX_SCREENSHOT_DIR");
}

// The window with the frame and caption the window manager gave it where the platform can
// read the screen, else the window's own content. `name` without extension.
inline int ColourCount(const QImage& image) {
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 3) {
    for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
  }
  return static_cast<int>(colours.size());
}

// The window with the frame and caption the window manager gave it where the platform can
// read the screen, else the window's own content. `name` without extension.
inline void Screenshot(QWidget& window, const QString& name) {
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QImage picture;
  QScreen* screen = window.screen();
  if (QGuiApplication::platformName() == QLatin1String("xcb") && screen != nullptr) {
    // The window manager frames and draws the window some time after it is shown; a
    // picture of a window not yet drawn has hardly any colours.
    // The platform window asks the X server; the widget's own frame may be stale.
    auto framed = [&window] {
      const QRect frame = window.windowHandle()->frameGeometry();
      return frame != window.geometry() && frame.contains(window.geometry());
    };
    QTRY_VERIFY_WITH_TIMEOUT(framed(), 5000);
    for (int attempt = 0; attempt < 10; ++attempt) {
      QTest::qWait(500);
      const QRect frame = window.windowHandle()->frameGeometry();
      picture =
          screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
      if (framed() && ColourCount(picture) > 8) break;
    }
  } else {
    picture = window.grab().toImage();
  }
  QVERIFY2(ColourCount(picture) > 8, qPrintable(name));
  QVERIFY(picture.save(ScreenshotDir() + u'/' + name + QStringLiteral(".png")));
}

}  // namespace vx::client::test
