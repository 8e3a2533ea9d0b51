// Pictures of a window for looking at by eye, taken only when VX_SCREENSHOT_DIR names a
// folder (under a real X server with a window manager; see the README's test section).
#pragma once

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSet>
#include <QWidget>
#include <QWindow>
#include <QtTest>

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
