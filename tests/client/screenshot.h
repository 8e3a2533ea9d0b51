// Pictures of windows for a look by eye: with VX_SCREENSHOT_DIR set, run under a real X
// server with a window manager (QT_QPA_PLATFORM=xcb), the window is taken from the screen
// with its frame; without it nothing is written.
#pragma once

#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QtTest>

namespace vx::client::test {

inline void SaveScreenshot(QWidget& window, const QString& name) {
  const QString dir = qEnvironmentVariable("VX_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QTest::qWait(300);  // let the window manager draw the frame
  QApplication::processEvents();
  QPixmap picture;
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    const QRect frame = window.frameGeometry();
    picture = window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  } else {
    picture = window.grab();
  }
  QVERIFY(picture.save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

}  // namespace vx::client::test
