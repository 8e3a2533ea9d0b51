// Driving modal dialogs from a test: a step is queued before the call that opens the dialog
// and runs once a modal window of the wanted type is on top and active (before that, focus
// events come late and would undo what the step typed). Every step ends with its window
// closed. Nested dialogs queue their step inside the outer one before they click what opens
// the inner one.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace vx::client::test {

// Set to false by a step that never found its window within `limit_ms`, or that left its
// window open; every modal window is then closed so the test cannot hang.
struct ModalWatch {
  bool all_ran = true;
};

inline ModalWatch& Watch() {
  static ModalWatch watch;
  return watch;
}

template <class T>
void WhenModal(std::function<void(T&)> step, int limit_ms = 15000) {
  auto* timer = new QTimer;
  auto waited = std::make_shared<int>(0);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, waited, step, limit_ms] {
    auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
    if (w == nullptr || !w->isVisible() || !w->isActiveWindow()) {
      *waited += 10;
      if (*waited < limit_ms) return;
      Watch().all_ran = false;
      timer->stop();
      timer->deleteLater();
      while (QWidget* open = QApplication::activeModalWidget()) open->close();
      return;
    }
    timer->stop();
    timer->deleteLater();
    QPointer<T> window(w);
    step(*w);
    if (window && window->isVisible()) {
      Watch().all_ran = false;
      window->close();
    }
  });
  timer->start();
}

// The child control `name` of `w`; a missing control ends the test run.
template <class C>
C* Control(QWidget& w, const char* name) {
  C* child = w.findChild<C*>(QString::fromLatin1(name));
  if (child == nullptr) qFatal("no control %s", name);
  return child;
}

}  // namespace vx::client::test
