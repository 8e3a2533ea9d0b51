/*
 * BenutzerForm is the modal dialog for one user account. Edit passes EditRecord two callbacks: one
 * fills the form from the stored record, or with placeholders for a new one, runs it and returns
 * whether OK was accepted; the other collects the fields into a TBenutzer. Placeholder texts are
 * set in italics, and the event filter clears such a line edit when it gets focus. Button1Click
 * validates name and password before it sets accepted_ and closes the dialog.
 */
#include "client/users/benutzerform.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/common/ansi.h"
#include "client/ui/messages.h"
#include "client/ui/recordeditor.h"
#include "client/ui/windowset.h"
#include "client/users/benutzereditor.h"
#include "shared/benutzer.h"

namespace vx::client {
namespace {

// Italics mark placeholder text; eventFilter reads them back as that mark.
void SetItalic(QWidget* w, bool italic) {
  QFont f = w->font();
  f.setItalic(italic);
  w->setFont(f);
}

// Sets the object name and returns the widget, so creating and naming stay one expression.
template <class T>
T* Named(T* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

// A right counts as granted when its code appears anywhere in the bits text, whatever its
// position.
bool HatRecht(const std::string& bits, std::string_view recht) {
  return bits.find(recht) != std::string::npos;
}

}  // namespace

BenutzerForm::BenutzerForm(ClientContext& ctx) : ctx_(ctx) {
  setObjectName(QStringLiteral("Form20"));
  setWindowTitle(QStringLiteral("Benutzer"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);

  bezeichnung_ = Named(new QLineEdit, "Edit1");
  user_ = Named(new QLineEdit, "Edit2");
  pass_ = Named(new QLineEdit, "Edit3");
  pass_->setEchoMode(QLineEdit::Password);
  aktiv_ = Named(new QCheckBox, "CheckBox1");
  aktiv_->setAccessibleName(QStringLiteral("aktiv"));

  auto* grid = new QGridLayout;
  grid->setColumnStretch(1, 1);
  int row = 0;
  // Captures grid and row by reference; each call fills the next row, label in column 0 and field
  // in column 1, with the label as the field's buddy.
  auto add_row = [&](const QString& text, const char* label_name, QWidget* field) {
    auto* label = Named(new QLabel(text), label_name);
    label->setBuddy(field);
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
    ++row;
  };
  add_row(QStringLiteral("Bezeichnung"), "Label1", bezeichnung_);
  add_row(QStringLiteral("User"), "Label2", user_);
  add_row(QStringLiteral("Passwort"), "Label3", pass_);
  add_row(QStringLiteral("aktiv"), "Label4", aktiv_);

  auto* group = Named(new QGroupBox(QStringLiteral("Berechtigung")), "GroupBox1");
  auto* rights = new QVBoxLayout(group);
  pultaris_ = Named(new QCheckBox(QStringLiteral("Anmeldung am \"Pultaris\".")), "CheckBox2");
  webserver_ = Named(new QCheckBox(QStringLiteral("Anmeldung an der Webseite/App-Schnittstelle")),
                     "CheckBox3");
  rights->addWidget(pultaris_);
  rights->addWidget(webserver_);

  ok_ = Named(new QPushButton(QStringLiteral("Hinzufügen")), "Button1");
  cancel_ = Named(new QPushButton(QStringLiteral("Abbruch")), "Button2");
  // Enter triggers the OK button; the cancel button never becomes the default.
  ok_->setDefault(true);
  cancel_->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);

  auto* top = new QVBoxLayout(this);
  top->addLayout(grid);
  top->addWidget(group);
  top->addStretch(1);
  top->addLayout(buttons);
  setMinimumWidth(380);

  setTabOrder(bezeichnung_, user_);
  setTabOrder(user_, pass_);
  setTabOrder(pass_, aktiv_);
  setTabOrder(aktiv_, pultaris_);
  setTabOrder(pultaris_, webserver_);
  setTabOrder(webserver_, ok_);
  setTabOrder(ok_, cancel_);

  // Only the two name fields are filtered; the password field keeps its text on focus.
  bezeichnung_->installEventFilter(this);
  user_->installEventFilter(this);
  connect(ok_, &QPushButton::clicked, this, &BenutzerForm::Button1Click);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  InstallHelpKey(this, ctx_);
}

bool BenutzerForm::Edit(int index, bool duplicate) {
  return EditRecord(
      ctx_.konfig.Benutzer, index, duplicate,
      [this](const TBenutzer* stored) {
        // Reset on each run, so an earlier acceptance cannot carry over to this one.
        accepted_ = false;
        if (stored == nullptr) {
          PrepareNew();
        } else {
          Load(*stored);
        }
        ExecCentred(*this, ok_);
        return accepted_;
      },
      [this] { return Collect(); });
}

// The name fields get italic placeholder texts that clear on focus. The password placeholder is
// not italic, and all three rights boxes start unchecked.
void BenutzerForm::PrepareNew() {
  ok_->setText(QStringLiteral("Hinzufügen"));
  bezeichnung_->setText(QStringLiteral("Bezeichnung"));
  user_->setText(QStringLiteral("Benutzername"));
  pass_->setText(QStringLiteral("Passwort"));
  aktiv_->setChecked(false);
  pultaris_->setChecked(false);
  webserver_->setChecked(false);
  SetItalic(bezeichnung_, true);
  SetItalic(user_, true);
  SetItalic(aktiv_, true);
  SetItalic(pass_, false);
}

void BenutzerForm::Load(const TBenutzer& b) {
  // Italics left by an earlier PrepareNew are removed first, so loaded values are not cleared on
  // focus.
  ok_->setText(QStringLiteral("Übernehmen"));
  for (QWidget* w : {static_cast<QWidget*>(bezeichnung_), static_cast<QWidget*>(user_),
                     static_cast<QWidget*>(pass_), static_cast<QWidget*>(aktiv_)}) {
    SetItalic(w, false);
  }
  bezeichnung_->setText(FromAnsi(b.Bezeichnung));
  user_->setText(FromAnsi(b.User));
  pass_->setText(FromAnsi(b.Password));
  // The active flag is stored as "X" or as an empty string.
  aktiv_->setChecked(b.aktiv == "X");
  pultaris_->setChecked(HatRecht(b.Berechtigungsbits, kRechtPultaris));
  webserver_->setChecked(HatRecht(b.Berechtigungsbits, kRechtWebserver));
}

TBenutzer BenutzerForm::Collect() const {
  TBenutzer b;
  b.Bezeichnung = ToAnsi(bezeichnung_->text());
  b.User = ToAnsi(user_->text());
  b.Password = ToAnsi(pass_->text());
  // The count constructor gives "X" for a checked box and "" otherwise, the same values Load
  // reads.
  b.aktiv = std::string(aktiv_->isChecked() ? 1 : 0, 'X');
  b.Berechtigungsbits = Berechtigungsbits(pultaris_->isChecked(), webserver_->isChecked());
  return b;
}

bool BenutzerForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    // Only an italic line edit is cleared; qobject_cast gives null for other widgets. The base
    // result is returned, so the focus event still goes through.
    if (edit != nullptr && edit->font().italic()) {
      edit->clear();
      SetItalic(edit, false);
    }
  }
  return QDialog::eventFilter(watched, event);
}

void BenutzerForm::Button1Click() {
  const std::string name = ToAnsi(user_->text());
  const std::string fehler = PruefeBenutzerEingabe(name, ToAnsi(pass_->text()));
  if (!fehler.empty()) {
    Messages::Show(this, FromAnsi(fehler));
    // The checks run name first: when the name alone already fails, it is the name's turn.
    const bool name_fehlt = !PruefeBenutzerEingabe(name, "-").empty();
    (name_fehlt ? user_ : pass_)->setFocus();
    // The dialog stays open, so the user can correct the input.
    return;
  }
  // Set before accept(), so the callback in Edit sees true once the dialog's event loop returns.
  accepted_ = true;
  accept();
}

bool EditBenutzer(ClientContext& ctx, int index, bool duplicate) {
  try {
    // Any exception while building or running the form counts as not accepted.
    return Window<BenutzerForm>(ctx).Edit(index, duplicate);
  } catch (...) {
    return false;
  }
}

}  // namespace vx::client
