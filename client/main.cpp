// Pultaris: the configuration client.
#include <QApplication>
#include <cstring>

#include "client/startup/startup.h"
#include "shared/handoff.h"

int main(int argc, char** argv) {
  // An installer asks for the version on machines without a display: no window is needed.
  if (argc > 1 && std::strcmp(argv[1], "/getversion") == 0) {
    vx::client::WriteClientVersionValue(vx::kTmpClientVersion);
    return 0;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Pultaris"));
  try {
    return vx::client::RunPultaris(app, QApplication::arguments());
  } catch (...) {
    return 1;
  }
}
