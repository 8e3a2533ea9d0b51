// The mail server editor's window (TForm18). EditMailServer in mailservereditor.h is the way
// in.
#pragma once

#include <QDialog>

#include "client/context/context.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace vx::client {

class MailServerForm : public QDialog {  // TForm18
  Q_OBJECT
 public:
  explicit MailServerForm(ClientContext& ctx);

  // Fills the dialog for MailServer[index] (index -1: a new entry), shows it modally and,
  // when accepted, writes it into the list (appended for a new entry or a duplicate).
  bool Edit(int index, bool duplicate);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PrepareNew();
  void Load(const TMailServer& s);
  TMailServer Collect() const;
  void Button1Click();  // "Hinzufügen" / "Übernehmen"
  void Button3Click();  // "Testen"

  ClientContext& ctx_;
  bool accepted_ = false;
  QLineEdit* name_;
  QLineEdit* host_;
  QComboBox* protokoll_;
  QLineEdit* von_;
  QLineEdit* user_;
  QLineEdit* pass_;
  QPushButton* ok_;
  QPushButton* cancel_;
  QPushButton* test_;
};

}  // namespace vx::client
