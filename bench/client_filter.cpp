// Events view refresh per typed search character with 5000 events in memory: builds the
// main window on the offscreen platform and times RefreshAnzeige(events) after each
// character of a search text, the way typing into the search box triggers it.
//   QT_QPA_PLATFORM=offscreen build/bench/vigilantix-bench-client-filter [events] [text]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "client/context/context.h"
#include "client/mainwindow/mainwindow.h"

using vx::client::Anzeige;

namespace {

vx::TEvent MakeEvent(int i) {
  static const char* const kBefehle[] = {"CheckPing",      "TryTCPSocket", "CheckDriveSpace",
                                         "CheckDirectory", "CheckService", "CheckCommand"};
  vx::TEvent e;
  e.aktiv = i % 3 != 0;
  e.Name = "Server " + std::to_string(i) +
           " Pr\xFC"
           "fung";
  e.Befehl = kBefehle[i % 6];
  e.Param1 = "host" + std::to_string(i) + ".site.test";
  e.Param2 = std::to_string(500 + i % 7);
  e.Ausfallzeit = 60000 * (1 + i % 90);
  e.Mail_Server_Num = std::to_string(i % 2);
  e.EMail_Send_An = "admin@site.test;technik@site.test";
  // Mail texts of the length the catalogue's defaults have.
  e.FehlerText_Kurz = "%SENSORNAME% auf %STANDORTNAME% ausgefallen";
  e.FehlerText_Lang = std::string(400, 'x') + ";Befehl: %BEFEHL%;Parameter: %PARAM1%";
  e.WiederGutText_Kurz = "%SENSORNAME% wieder in Ordnung";
  e.WiederGutText_Lang = std::string(300, 'y') + ";Ausfallzeit %AUSFALLZEIT.MIN% Minuten";
  e.WiederholungText_Kurz = "Erinnerung: %SENSORNAME%";
  e.WiederholungText_Lang = std::string(300, 'z');
  return e;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int count = argc > 1 ? std::atoi(argv[1]) : 5000;
  const QString text = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("host42.site");

  QTemporaryDir dir;
  vx::client::ClientContext ctx;
  ctx.base_dir = dir.path() + QLatin1Char('/');
  vx::client::MainWindow window(ctx);
  for (int i = 0; i < count; ++i) ctx.konfig.Events.push_back(MakeEvent(i));
  window.show();
  auto* search = window.findChild<QLineEdit*>(QStringLiteral("Edit2"));
  search->setFocus();
  window.RefreshAnzeige(Anzeige::kEvents);
  QApplication::processEvents();

  // setText runs the refresh through the box's change signal, as a key press would.
  std::vector<double> ms;
  QElapsedTimer t;
  QString typed;
  for (QChar c : text) {
    typed += c;
    t.start();
    search->setText(typed);
    QApplication::processEvents();
    ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
  }
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  std::printf("events=%d text=\"%s\"\n", count, text.toUtf8().constData());
  for (size_t i = 0; i < ms.size(); ++i) {
    std::printf("  after \"%s\": %.2f ms\n",
                text.left(static_cast<qsizetype>(i + 1)).toUtf8().constData(), ms[i]);
  }
  std::printf("median %.2f ms, max %.2f ms\n", sorted[sorted.size() / 2], sorted.back());
  return 0;
}
