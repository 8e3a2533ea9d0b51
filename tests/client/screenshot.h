// Pictures of a window for looking at by eye, taken only when VX_SCREENSHOT_DIR names a
// folder (under a real X server with a window manager; see the README's test section).
#pragma once

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QtTest>

namespace vx::client::test {

inline QString ScreenshotDir() {
  return qEnvironmentVariable("VX_SCREENSHOT_DIR");
}

// The window with the frame and caption the window manager gave it where the platform can
// read the screen, else the window's own content. `name` without extension.
inline void Screenshot(QWidget& window, const QString& name) {
  QTest::qWait(300);  // let the window manager draw the frame
  QPixmap picture;
  QScreen* screen = window.screen();
  if (QGuiApplication::platformName() == QLatin1String("xcb") && screen != nullptr) {
    const QRect frame = window.frameGeometry();
    picture = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  } else {
    picture = window.grab();
  }
  QVERIFY(!picture.isNull());
  QVERIFY(picture.save(ScreenshotDir() + u'/' + name + QStringLiteral(".png")));
}

}  // namespace vx::client::test
