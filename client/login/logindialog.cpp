/*
 * Implements the login window. The constructor builds the name and password boxes, the two buttons
 * and an Enter filter on the name box. LoadRememberedName prefills the last user's name and sets
 * name_remembered_, which FocusFirstField and every showEvent use to choose which box gets the
 * focus. Anmelden checks the typed name and password against ctx_.konfig.Benutzer with
 * kRechtPultaris. On success it stores the name for the next start and accepts the dialog;
 * otherwise it shows an error and stays open.
 */
#include "client/login/logindialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/common/ansi.h"
#include "client/ui/messages.h"
#include "shared/benutzer.h"

namespace vx::client {

// CustomizeWindowHint with only WindowTitleHint gives a title bar without a close button, so
// "Abbruch" is the way out.
LoginDialog::LoginDialog(ClientContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), ctx_(ctx) {
  setObjectName(QStringLiteral("TForm1"));
  setWindowTitle(QStringLiteral("Anmeldung"));

  // "Benutzer" stays in the box until LoadRememberedName finds a stored name.
  name_ = new QLineEdit(QStringLiteral("Benutzer"), this);
  name_->setObjectName(QStringLiteral("Edit1"));
  password_ = new QLineEdit(this);
  password_->setObjectName(QStringLiteral("Edit2"));
  password_->setEchoMode(QLineEdit::Password);
  anmelden_ = new QPushButton(QStringLiteral("Anmelden"), this);
  anmelden_->setObjectName(QStringLiteral("Button1"));
  abbruch_ = new QPushButton(QStringLiteral("Abbruch"), this);
  abbruch_->setObjectName(QStringLiteral("Button2"));
  // Enter acts as "Anmelden" only from the password box (and on a focused button); from the
  // name box it moves on to the password, see eventFilter.
  anmelden_->setDefault(true);

  auto* form = new QFormLayout;
  auto* name_label = new QLabel(QStringLiteral("Benutzer"), this);
  name_label->setObjectName(QStringLiteral("Label1"));
  name_label->setBuddy(name_);
  auto* password_label = new QLabel(QStringLiteral("Passwort"), this);
  password_label->setObjectName(QStringLiteral("Label2"));
  password_label->setBuddy(password_);
  form->addRow(name_label, name_);
  form->addRow(password_label, password_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(anmelden_);
  buttons->addWidget(abbruch_);
  auto* top = new QVBoxLayout(this);
  // A small fixed window: its size follows the look's fonts but not the user's dragging.
  top->setSizeConstraint(QLayout::SetFixedSize);
  top->addLayout(form);
  top->addLayout(buttons);
  setTabOrder(name_, password_);
  setTabOrder(password_, anmelden_);
  setTabOrder(anmelden_, abbruch_);
  // The fixed size comes from the layout, so the width is asked of the boxes.
  name_->setMinimumWidth(220);
  password_->setMinimumWidth(220);

  // Only the name box is filtered; Enter in the password box still reaches the default button.
  name_->installEventFilter(this);
  connect(anmelden_, &QPushButton::clicked, this, &LoginDialog::Anmelden);
  connect(abbruch_, &QPushButton::clicked, this, &QDialog::reject);
}

void LoginDialog::LoadRememberedName() {
  const QString name =
      ReadKonfigValue(ctx_, QStringLiteral("Temp"), QStringLiteral("StartUserName"));
  // name_remembered_ also decides the focus in FocusFirstField.
  name_remembered_ = name != QLatin1String("error");
  if (name_remembered_) name_->setText(name);
  // The start-up shows the window before it reads the name.
  if (name_remembered_ && isVisible()) password_->setFocus();
}

// Any exception from the check counts as a failed login.
bool LoginDialog::Anmelden() {
  bool ok = false;
  try {
    ok = IsAnmeldungKorrekt(ctx_.konfig.Benutzer, ToAnsi(name_->text()), ToAnsi(password_->text()),
                            kRechtPultaris);
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    Messages::Show(this, QStringLiteral("Ungültige Anmeldung!"));
    password_->selectAll();
    password_->setFocus();
    return false;
  }
  // Written only after a successful login, so the next start prefills the last user who got in.
  WriteKonfigValue(ctx_, QStringLiteral("Temp"), QStringLiteral("StartUserName"), name_->text());
  accept();
  return true;
}

// The focus is set after the base class has handled the show, each time the dialog is shown.
void LoginDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FocusFirstField();
}

void LoginDialog::FocusFirstField() {
  if (name_remembered_) {
    password_->setFocus();
  } else {
    name_->setFocus();
  }
}

// Return and the keypad's Enter in the name box move on to the password and select it. Returning
// true consumes the key, so the default "Anmelden" does not fire. Every other event goes to the
// base class.
bool LoginDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == name_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      password_->setFocus();
      password_->selectAll();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace vx::client
