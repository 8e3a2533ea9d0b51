// The mail text editor (TForm7, "Mailtexte"): the six mail texts of an event on three tabs.
#pragma once

#include <QDialog>
#include <QString>
#include <array>

#include "client/catalogue/sensoren.h"
#include "client/context/context.h"

class QButtonGroup;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace vx::client {

class MailTextForm : public QDialog {  // TForm7
  Q_OBJECT
 public:
  explicit MailTextForm(ClientContext& ctx);

  // Shows `texte` in their shown form on the first tab and runs the editor modally; when it
  // is accepted, all six are replaced by the fields in stored form.
  bool Edit(const QString& befehl, TMailTexte& texte);

 private:
  // One tab: its button, its page and the subject and body fields.
  struct Seite {
    QPushButton* reiter = nullptr;
    QLineEdit* kurz = nullptr;
    QPlainTextEdit* lang = nullptr;
  };

  void ZeigeSeite(int index);
  void Fuellen(const TMailTexte& anzeige);
  void StandardtexteLaden();  // Button3Click
  TMailTexte Gelesen() const;

  ClientContext& ctx_;
  QString befehl_;
  QButtonGroup* reiter_;
  QStackedWidget* seiten_;
  std::array<Seite, 3> seite_;
  QPushButton* uebernehmen_;
  QPushButton* abbruch_;
  QPushButton* platzhalter_;
  QPushButton* standard_;
};

}  // namespace vx::client
