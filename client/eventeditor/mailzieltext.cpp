#include "client/eventeditor/mailzieltext.h"

#include "client/common/ansi.h"

namespace vx::client {

QString MailZielText(const MailZiel& ziel, const TMailServerListe& server,
                     const QString& standard_empfaenger) {
  if (ziel.server_num == QLatin1String("-1")) return QStringLiteral("ABGESCHALTET");
  if (server.empty()) return QStringLiteral("kein Mailserver vorhanden");
  bool ok = false;
  qlonglong n = ziel.server_num.toLongLong(&ok);
  if (!ok || n < 0 || n >= static_cast<qlonglong>(server.size())) n = 0;
  QString an = ziel.empfaenger;
  if (an.trimmed().isEmpty()) an = QLatin1Char('[') + standard_empfaenger + QLatin1Char(']');
  return FromAnsi(server[static_cast<size_t>(n)].Name) + QStringLiteral(" -> \"") + an +
         QLatin1Char('"');
}

}  // namespace vx::client
