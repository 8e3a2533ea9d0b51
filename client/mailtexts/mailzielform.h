// The recipients dialog (TForm4, "Mail Über/An"): the mail server of an event and the
// addresses it writes to.
#pragma once

#include <QDialog>

#include "client/context/context.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace vx::client {

class MailZielForm : public QDialog {  // TForm4
  Q_OBJECT
 public:
  explicit MailZielForm(ClientContext& ctx);

  // Lists the configuration's mail servers, shows `ziel` and runs the dialog modally; when it
  // is accepted, both parts of `ziel` are replaced.
  bool Edit(MailZiel& ziel);

 private:
  void ServerGewechselt();  // ComboBox1Change

  ClientContext& ctx_;
  QComboBox* server_;
  QLabel* empfaenger_label_;
  QPlainTextEdit* empfaenger_;
  QPushButton* uebernehmen_;
  QPushButton* abbruch_;
};

}  // namespace vx::client
