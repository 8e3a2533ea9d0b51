#include "client/mailtexts/platzhalterform.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "client/mailtexts/mailtexteditor.h"
#include "client/ui/windowset.h"

namespace vx::client {

QStringList PlatzhalterForm::Zeilen() {
  // Each name is padded to one width so the "=" stand in one column in the fixed-pitch font;
  // a continuation line starts under the description.
  return {
      QStringLiteral("%STATUSURL%          = URL zum WebServer"),
      QStringLiteral("%BEFEHL%             = Grundbefehl"),
      QStringLiteral("%PARAM1%             = Parameter 1 für Befehl"),
      QStringLiteral("%PARAM2%             = Parameter 2 für Befehl"),
      QStringLiteral("%PARAM3%             = Parameter 3 für Befehl"),
      QStringLiteral("%PARAM4%             = Parameter 4 für Befehl"),
      QStringLiteral("%STANDORTNAME%       = Standortname"),
      QStringLiteral("%SENSORNAME%         = Sensorname"),
      QStringLiteral("%AUSFALLTRIGGER.MIN% = Zeit in Minuten die der Sensor "),
      QStringLiteral("                       ausfallen darf bis zu Auslösung"),
      QStringLiteral("%HOSTNAME%           = Hostname des Servers"),
      QStringLiteral("%HOSTIP%             = Host-IP des Servers"),
      QStringLiteral("%WERT1%              = Sensorrückgabewert (bei Ping ist das "),
      QStringLiteral("                       (z.B. \"100ms\")"),
      QStringLiteral("%AUSFALLZEIT.MIN%    = aktuelle Zeitspanne die der Sensor "),
      QStringLiteral("                       ausgelöst ist"),
      QString(),
      QStringLiteral("Groß- und Kleinschreibung ist dabei zu beachten."),
  };
}

PlatzhalterForm::PlatzhalterForm(ClientContext& ctx)
    : QDialog(nullptr, Qt::Tool), text_(new QPlainTextEdit(this)) {
  setObjectName(QStringLiteral("Form16"));
  setWindowTitle(QStringLiteral("Platzhalter"));
  setModal(false);

  // Courier where the machine has it, otherwise whatever monospace font it has: the columns
  // only line up in a fixed pitch.
  QFont fest(QStringLiteral("Courier"));
  fest.setStyleHint(QFont::TypeWriter);
  fest.setFixedPitch(true);
  text_->setObjectName(QStringLiteral("Memo1"));
  text_->setFont(fest);
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setPlainText(Zeilen().join(QLatin1Char('\n')));
  text_->setAccessibleName(windowTitle());

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(text_);

  // Large enough to show every line whole at first; smaller sizes scroll.
  const QFontMetrics fm(text_->font());
  int breite = 0;
  for (const QString& zeile : Zeilen()) breite = std::max(breite, fm.horizontalAdvance(zeile));
  const int rand =
      2 * (text_->frameWidth() + static_cast<int>(text_->document()->documentMargin())) +
      text_->verticalScrollBar()->sizeHint().width();
  resize(breite + rand + 8, fm.lineSpacing() * (static_cast<int>(Zeilen().size()) + 1) + rand);
  InstallHelpKey(this, ctx);
}

void PlatzhalterForm::Zeigen() {
  // A window shown while a modal one runs would be blocked by it; as a transient of the
  // modal window it stays usable, and it stays open when that window closes.
  QWidget* modal = QApplication::activeModalWidget();
  if (modal != nullptr && modal != this && modal->windowHandle() != nullptr) {
    create();
    windowHandle()->setTransientParent(modal->windowHandle());
  }
  if (!isVisible()) {
    CenterOnScreen(this);
    show();
  }
  raise();
  activateWindow();
}

void ShowPlatzhalter(ClientContext& ctx) {
  try {
    Window<PlatzhalterForm>(ctx).Zeigen();
  } catch (...) {
  }
}

}  // namespace vx::client
