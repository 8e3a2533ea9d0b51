#include "client/ui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace vx::client {

bool InstallQtGerman(QCoreApplication& app) {
  // The catalogue lives as long as the application that uses it; a second start-up in the
  // same process (as in tests) finds it there.
  if (app.findChild<QTranslator*>(QStringLiteral("QtGerman")) != nullptr) return true;
  auto* translator = new QTranslator(&app);
  translator->setObjectName(QStringLiteral("QtGerman"));
  // By file name rather than by locale: the interface is German on every machine.
  if (!translator->load(QStringLiteral("qtbase_de"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace vx::client
