// A main window on a temp installation directory, with its own registry store and built-in
// service manager, so nothing of the machine is read or changed.
#pragma once

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <string>

#include "client/context/context.h"
#include "client/mainwindow/mainwindow.h"
#include "support/scoped_env.h"

namespace vx::client::test {

struct MainWindowEnv {
  QTemporaryDir dir;
  vx::test::ScopedEnv registry{"VIGILANTIX_REGISTRY", Path("registry.db").toStdString()};
  vx::test::ScopedEnv services{"VIGILANTIX_SERVICE_DIR", Path("services").toStdString()};
  ClientContext ctx;

  MainWindowEnv() { ctx.base_dir = dir.path() + QLatin1Char('/'); }
  // `name_part` goes into the directory's name, for tests that need a certain name.
  explicit MainWindowEnv(const QString& name_part)
      : dir(QDir::tempPath() + QStringLiteral("/vigilantix-test-") + name_part +
            QStringLiteral("XXXXXX")) {
    ctx.base_dir = dir.path() + QLatin1Char('/');
  }

  QString Path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
  std::string Base() const { return ctx.base_dir.toStdString(); }

  std::unique_ptr<MainWindow> Open() {
    auto w = std::make_unique<MainWindow>(ctx);
    w->show();
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w.get())) qWarning("main window not active");
    return w;
  }

  QByteArray ReadFile(const QString& name) const {
    QFile f(Path(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  void WriteFile(const QString& name, const QByteArray& bytes) const {
    QFile f(Path(name));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
  }
};

template <class T>
T* Find(QWidget* w, const char* name) {
  T* child = w->findChild<T*>(QString::fromLatin1(name));
  if (child == nullptr) qFatal("no control %s", name);
  return child;
}

// The objectNames the focus visits when Tab is pressed `count` times from `start`.
inline QStringList TabChain(QWidget* start, int count) {
  start->setFocus(Qt::TabFocusReason);
  QStringList names;
  for (int i = 0; i < count; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    names << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
  }
  return names;
}

}  // namespace vx::client::test
