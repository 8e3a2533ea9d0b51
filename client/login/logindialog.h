// The login window (TForm1): it guards the main window and is the application's main window
// until a login succeeds.
#pragma once

#include <QDialog>

#include "client/context/context.h"

class QLineEdit;
class QPushButton;

namespace vx::client {

class LoginDialog : public QDialog {  // TForm1
  Q_OBJECT
 public:
  // The users checked are those in ctx.konfig at the time "Anmelden" is pressed.
  explicit LoginDialog(ClientContext& ctx, QWidget* parent = nullptr);

  // Puts the remembered user name into the name box; "error" stands for none.
  void LoadRememberedName();

  // The password box when a name is remembered, else the name box. Disabling the window
  // (as while "/update_m" starts the service) takes the focus away; this puts it back.
  void FocusFirstField();

  // "Anmelden": on success StartUserName is written and the dialog is accepted (hidden);
  // otherwise "Ungültige Anmeldung!" and the password is selected for another try.
  bool Anmelden();

  QLineEdit* NameBox() const { return name_; }
  QLineEdit* PasswordBox() const { return password_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ClientContext& ctx_;
  QLineEdit* name_;
  QLineEdit* password_;
  QPushButton* anmelden_;
  QPushButton* abbruch_;
  bool name_remembered_ = false;
};

}  // namespace vx::client
