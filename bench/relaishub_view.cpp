// The board view against a relay service: polls per second, and the longest time the
// user-interface thread did not get to its event loop while the view was open. A 2 ms timer
// on that thread records the largest gap between its ticks; a poll that blocked the thread
// would show up as a gap as long as the service's answer takes.
//   QT_QPA_PLATFORM=offscreen build/bench/vigilantix-bench-relaishub-view HOST:PORT BOARD
//       PASSWORD SECONDS
// bench/relaishub_view.sh starts the simulator (once at full speed, once answering after 2 s)
// and runs this.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "client/context/context.h"
#include "client/relaishub/boardform.h"
#include "client/relaishub/relaishub.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s HOST:PORT BOARD PASSWORD SECONDS\n", argv[0]);
    return 2;
  }
  const QString host = QString::fromLocal8Bit(argv[1]);
  const QString board = QString::fromLocal8Bit(argv[2]);
  const QString password = QString::fromLocal8Bit(argv[3]);
  const int seconds = std::max(1, std::atoi(argv[4]));

  vx::client::ClientContext ctx;
  QElapsedTimer uhr;
  qint64 letzter = -1;
  qint64 groesste_luecke = 0;
  int ticks = 0;
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  probe.setInterval(2);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const qint64 jetzt = uhr.elapsed();
    if (letzter >= 0) groesste_luecke = std::max(groesste_luecke, jetzt - letzter);
    letzter = jetzt;
    ++ticks;
  });

  int polls = 0;
  QString status;
  // Once the view is up: measure for the given time, then read its counter and close it.
  QTimer::singleShot(0, [&] {
    auto* view = qobject_cast<vx::client::BoardForm*>(QApplication::activeModalWidget());
    if (view == nullptr) {
      QTimer::singleShot(10, [&] { QApplication::exit(1); });
      return;
    }
    uhr.start();
    probe.start();
    QTimer::singleShot(seconds * 1000, view, [&, view] {
      probe.stop();
      polls = view->findChild<QLabel*>(QStringLiteral("Label3"))->text().toInt();
      status = view->findChild<QLabel*>(QStringLiteral("Label2"))->text();
      view->reject();
    });
  });
  vx::client::ShowVM110Status(ctx, host, board, password);
  const double elapsed = uhr.elapsed() / 1000.0;
  std::printf("seconds %.2f  polls %d  polls/s %.2f  last status \"%s\"\n", elapsed, polls,
              polls / elapsed, status.toUtf8().constData());
  std::printf("UI thread: %d probe ticks, longest gap between ticks %lld ms\n", ticks,
              static_cast<long long>(groesste_luecke));
  return 0;
}
