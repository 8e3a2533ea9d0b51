// The user editor's window (TForm20). EditBenutzer in benutzereditor.h is the way in.
#pragma once

#include <QDialog>

#include "client/context/context.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace vx::client {

class BenutzerForm : public QDialog {  // TForm20
  Q_OBJECT
 public:
  explicit BenutzerForm(ClientContext& ctx);

  // Fills the dialog for Benutzer[index] (index -1: a new account), shows it modally and,
  // when accepted, writes it into the list (appended for a new account or a duplicate).
  bool Edit(int index, bool duplicate);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PrepareNew();
  void Load(const TBenutzer& b);
  TBenutzer Collect() const;
  void Button1Click();  // "Hinzufügen" / "Übernehmen"

  ClientContext& ctx_;
  bool accepted_ = false;
  QLineEdit* bezeichnung_;
  QLineEdit* user_;
  QLineEdit* pass_;
  QCheckBox* aktiv_;
  QCheckBox* pultaris_;
  QCheckBox* webserver_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace vx::client
