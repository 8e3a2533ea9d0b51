/*
 * Converts mail texts and recipient lists between the stored form, where ';' separates lines, and
 * the edit form, where each line ends in CR LF. The *AusMemo functions go from an edit box to
 * storage, and the *Anzeige functions go the other way. MailServerEintrag and MailServerNum
 * translate a stored server number to a 1-based entry and back.
 */
#include "client/mailtexts/mailtextconv.h"

#include <QRegularExpression>

namespace vx::client {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

}  // namespace

// Example: "a;b" becomes "a\r\nb".
QString MailTextAnzeige(const QString& gespeichert) {
  QString text = gespeichert;
  return text.replace(QLatin1Char(';'), kCrLf);
}

// Example: "a\nb\n" gives ["a", "b"], and "" gives an empty list.
QStringList FeldZeilen(const QString& text) {
  static const QRegularExpression kUmbruch(QStringLiteral("\r\n|\n|\r"));
  QStringList zeilen = text.split(kUmbruch);
  // split() gives one (empty) piece more than there are breaks; the piece after a final
  // break, or of an empty text, is no line of the field.
  if (zeilen.last().isEmpty()) zeilen.removeLast();
  return zeilen;
}

QString ZeilenText(const QStringList& zeilen) {
  QString text;
  for (const QString& zeile : zeilen) text += zeile + kCrLf;
  return text;
}

// Example: "a\r\nb\r\n" becomes "a;b;"; each line stored this way ends in ';'.
QString GespeicherteForm(const QString& text) {
  QString s = text;
  s.remove(QLatin1Char('\n'));
  return s.replace(QLatin1Char('\r'), QLatin1Char(';'));
}

// Normalises any mix of breaks first. Example: "a\nb" → ["a", "b"] → "a\r\nb\r\n" → "a;b;".
QString MailTextAusMemo(const QString& text) {
  return GespeicherteForm(ZeilenText(FeldZeilen(text)));
}

// ";;" is collapsed first, so an empty line between recipients does not show up.
QString EmpfaengerAnzeige(const QString& gespeichert) {
  QString text = gespeichert;
  text.replace(QStringLiteral(";;"), QStringLiteral(";"));
  return text.replace(QLatin1Char(';'), kCrLf);
}

// Example: "x\n\ny" gives "x;;y;", which is stored as "x;y;".
QString EmpfaengerAusMemo(const QString& text) {
  return MailTextAusMemo(text).replace(QStringLiteral(";;"), QStringLiteral(";"));
}

// Example: "2" with 3 servers gives entry 3. "5", "-1" and "x" give 0.
int MailServerEintrag(const QString& server_num, int server_anzahl) {
  bool ok = false;
  int n = server_num.toInt(&ok, 10);
  if (!ok) n = 0;
  return n >= 0 && n < server_anzahl ? n + 1 : 0;
}

// The inverse of MailServerEintrag: entry 3 gives "2", and entry 0 gives "-1".
QString MailServerNum(int eintrag) {
  return QString::number(eintrag - 1);
}

}  // namespace vx::client
