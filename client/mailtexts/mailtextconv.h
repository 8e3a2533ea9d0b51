// The ";" forms of the mail side of an event. Files hold a mail text or a recipients list on
// one line with ";" for each line break; the editors show them as lines. No widgets here: the
// dialogs hand over a field's text and take back what is stored.
#pragma once

#include <QString>
#include <QStringList>

namespace vx::client {

// A stored mail text as the editor shows it: every ";" becomes CR LF.
QString MailTextAnzeige(const QString& gespeichert);

// The lines of a multi-line field's text. A line break at the very end starts no further
// line, and an empty text has no line at all, so a text that ends in a line break reads back
// exactly as it was shown.
QStringList FeldZeilen(const QString& text);

// Lines as a multi-line field hands them over: each one followed by CR LF.
QString ZeilenText(const QStringList& zeilen);

// A field's text in stored form: line feeds deleted, carriage returns become ";".
QString GespeicherteForm(const QString& text);

// A multi-line field's text as a stored mail text. Every line, also the last, ends in ";",
// and empty lines stay (";;").
QString MailTextAusMemo(const QString& text);

// Stored recipients as one address per line: ";;" becomes ";", then ";" becomes CR LF.
QString EmpfaengerAnzeige(const QString& gespeichert);

// The recipients field's text in stored form: each address followed by ";", and a ";;" that
// one empty line leaves is merged into one ";".
QString EmpfaengerAusMemo(const QString& text);

// The entry of the server list ("ABGESCHALTET" first, then the servers) that a stored server
// number selects: n + 1 for a number n that names one of `server_anzahl` servers, else 0.
// A text that is no decimal number counts as 0.
int MailServerEintrag(const QString& server_num, int server_anzahl);

// The stored server number of a list entry: its position minus one, "-1" for "ABGESCHALTET".
QString MailServerNum(int eintrag);

}  // namespace vx::client
