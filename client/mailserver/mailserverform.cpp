/*
 * Implements the dialog that edits one mail server. EditMailServer creates the form through Window
 * and calls Edit, which hands EditRecord two lambdas: one fills and shows the dialog and reports
 * accepted_, the other gathers the fields with Collect. A new entry shows italic placeholder
 * texts, which eventFilter clears the first time a field gets the focus. accepted_ is set only by
 * Button1Click, after the host check. "Testen" sends a test mail through ExecuteCMD("SendMail",
 * ...) to the saved standard recipient and reports the answer.
 */
#include "client/mailserver/mailserverform.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/common/ansi.h"
#include "client/mailserver/mailservereditor.h"
#include "client/ui/messages.h"
#include "client/ui/recordeditor.h"
#include "client/ui/windowset.h"
#include "platform/textutil.h"
#include "shared/handoff_client.h"
#include "shared/testmail.h"

namespace vx::client {
namespace {

// A neutral sender shown until the administrator writes the real one.
constexpr char kBeispielAbsender[] = "absender@example.org";

// The order is the combo box order. Entry 0, SMTP, is the fallback in Load and Collect.
const QStringList& Protokolle() {
  static const QStringList list = {QStringLiteral("SMTP"), QStringLiteral("SMTPTLS"),
                                   QStringLiteral("SMTPSSL")};
  return list;
}

// Italic marks a placeholder; eventFilter reads the font to tell one from real input.
void SetItalic(QWidget* w, bool italic) {
  QFont f = w->font();
  f.setItalic(italic);
  w->setFont(f);
}

// Sets the object name and returns the same pointer, so widgets can be named where they are
// created.
template <class T>
T* Named(T* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

// Shows the wait cursor for one scope. The destructor restores it even when ExecuteCMD throws, and
// copying is deleted so each set is undone exactly once.
class WarteCursor {
 public:
  WarteCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WarteCursor() { QApplication::restoreOverrideCursor(); }
  WarteCursor(const WarteCursor&) = delete;
  WarteCursor& operator=(const WarteCursor&) = delete;
};

}  // namespace

MailServerForm::MailServerForm(ClientContext& ctx) : ctx_(ctx) {
  setObjectName(QStringLiteral("Form18"));
  setWindowTitle(QStringLiteral("Mailserver"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);

  name_ = Named(new QLineEdit, "Edit1");
  host_ = Named(new QLineEdit, "Edit2");
  protokoll_ = Named(new QComboBox, "ComboBox1");
  protokoll_->setEditable(false);
  protokoll_->addItems(Protokolle());
  von_ = Named(new QLineEdit, "Edit3");
  user_ = Named(new QLineEdit, "Edit4");
  pass_ = Named(new QLineEdit, "Edit5");
  pass_->setEchoMode(QLineEdit::Password);

  auto* grid = new QGridLayout;
  grid->setColumnStretch(1, 1);
  int row = 0;
  auto add_row = [&](const QString& text, const char* label_name, QWidget* field) {
    auto* label = Named(new QLabel(text), label_name);
    label->setBuddy(field);
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
    ++row;
  };
  add_row(QStringLiteral("Name"), "Label1", name_);
  add_row(QStringLiteral("Host"), "Label2", host_);
  add_row(QStringLiteral("Protokoll"), "Label3", protokoll_);
  add_row(QStringLiteral("Mail-Von"), "Label4", von_);
  add_row(QStringLiteral("User"), "Label5", user_);
  add_row(QStringLiteral("Passwort"), "Label6", pass_);

  test_ = Named(new QPushButton(QStringLiteral("Testen")), "Button3");
  ok_ = Named(new QPushButton(QStringLiteral("Hinzufügen")), "Button1");
  cancel_ = Named(new QPushButton(QStringLiteral("Abbruch")), "Button2");
  // With autoDefault off on "Testen" and "Abbruch", Enter in a field still triggers
  // "Hinzufügen"/"Übernehmen", even after one of those buttons had the focus.
  ok_->setDefault(true);
  test_->setAutoDefault(false);
  cancel_->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(test_);
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);

  auto* top = new QVBoxLayout(this);
  top->addLayout(grid);
  top->addStretch(1);
  top->addLayout(buttons);
  setMinimumWidth(400);

  setTabOrder(name_, host_);
  setTabOrder(host_, protokoll_);
  setTabOrder(protokoll_, von_);
  setTabOrder(von_, user_);
  setTabOrder(user_, pass_);
  setTabOrder(pass_, test_);
  setTabOrder(test_, ok_);
  setTabOrder(ok_, cancel_);

  // pass_ gets no filter; PrepareNew never makes it italic.
  for (QWidget* w : {static_cast<QWidget*>(name_), static_cast<QWidget*>(host_),
                     static_cast<QWidget*>(protokoll_), static_cast<QWidget*>(von_),
                     static_cast<QWidget*>(user_)}) {
    w->installEventFilter(this);
  }
  connect(ok_, &QPushButton::clicked, this, &MailServerForm::Button1Click);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(test_, &QPushButton::clicked, this, &MailServerForm::Button3Click);
  InstallHelpKey(this, ctx_);
}

// The lambda gets null for a new entry. accepted_ is reset before each show, so an earlier
// acceptance cannot carry over.
bool MailServerForm::Edit(int index, bool duplicate) {
  return EditRecord(
      ctx_.konfig.MailServer, index, duplicate,
      [this](const TMailServer* stored) {
        accepted_ = false;
        if (stored == nullptr) {
          PrepareNew();
        } else {
          Load(*stored);
        }
        // Runs the dialog modally; Button1Click sets accepted_ before it closes the dialog with
        // accept.
        ExecCentred(*this, ok_);
        return accepted_;
      },
      [this] { return Collect(); });
}

// Fills the fields with italic sample texts and labels the button "Hinzufügen".
void MailServerForm::PrepareNew() {
  ok_->setText(QStringLiteral("Hinzufügen"));
  name_->setText(QStringLiteral("Name"));
  host_->setText(QStringLiteral("Host:Port"));
  protokoll_->setCurrentIndex(0);
  von_->setText(QString::fromLatin1(kBeispielAbsender));
  user_->setText(QStringLiteral("Benutzername"));
  pass_->setText(QStringLiteral("Passwort"));
  for (QWidget* w : {static_cast<QWidget*>(name_), static_cast<QWidget*>(host_),
                     static_cast<QWidget*>(protokoll_), static_cast<QWidget*>(von_),
                     static_cast<QWidget*>(user_)}) {
    SetItalic(w, true);
  }
  SetItalic(pass_, false);
}

// All six fields are made upright first, so eventFilter does not wipe loaded values left over from
// an earlier new entry.
void MailServerForm::Load(const TMailServer& s) {
  ok_->setText(QStringLiteral("Übernehmen"));
  for (QWidget* w : {static_cast<QWidget*>(name_), static_cast<QWidget*>(host_),
                     static_cast<QWidget*>(protokoll_), static_cast<QWidget*>(von_),
                     static_cast<QWidget*>(user_), static_cast<QWidget*>(pass_)}) {
    SetItalic(w, false);
  }
  name_->setText(FromAnsi(s.Name));
  host_->setText(FromAnsi(s.MAILHost));
  // Only the three texts exactly as written count; anything else opens as plain SMTP.
  const int at = Protokolle().indexOf(FromAnsi(s.MAILProtokoll));
  protokoll_->setCurrentIndex(at < 0 ? 0 : at);
  von_->setText(FromAnsi(s.MailVonStandard));
  user_->setText(FromAnsi(s.MAILUser));
  pass_->setText(FromAnsi(s.MAILPass));
}

// A field that was never focused keeps its placeholder text and is collected as written.
// currentIndex() is -1 only for an empty combo box, which gives "SMTP".
TMailServer MailServerForm::Collect() const {
  TMailServer s;
  s.Name = ToAnsi(name_->text());
  s.MAILHost = ToAnsi(host_->text());
  s.MAILUser = ToAnsi(user_->text());
  s.MAILPass = ToAnsi(pass_->text());
  s.MAILProtokoll =
      protokoll_->currentIndex() < 0 ? std::string("SMTP") : ToAnsi(protokoll_->currentText());
  s.MailVonStandard = ToAnsi(von_->text());
  return s;
}

// Only FocusIn on an italic widget acts; the event still goes on to the base class.
bool MailServerForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w != nullptr && w->font().italic()) {
      // The protocol keeps its selection; a text box drops its placeholder.
      if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->clear();
      SetItalic(w, false);
    }
  }
  return QDialog::eventFilter(watched, event);
}

// accepted_ is set before accept(), so the Edit lambda returns true. An invalid host keeps the
// dialog open with the focus on the host.
void MailServerForm::Button1Click() {
  if (!IsGueltigerMailHost(ToAnsi(host_->text()))) {
    Messages::Show(this, QStringLiteral("Ein gültiger Host muss eingetragen sein"));
    host_->setFocus();
    return;
  }
  accepted_ = true;
  accept();
}

// Checks the recipient first and then the host, and only then builds the nine parameters from the
// unsaved form contents.
void MailServerForm::Button3Click() {
  // The saved main settings, not what may stand unsaved on the main window.
  const std::string empfaenger(TrimBlanks(ctx_.konfig.MailNachStandard));
  if (empfaenger.empty()) {
    Messages::Show(this, FromAnsi(std::string(kTestMailOhneEmpfaenger)));
    return;
  }
  if (!IsGueltigerMailHost(ToAnsi(host_->text()))) {
    Messages::Show(this, FromAnsi(std::string(kTestMailOhneHost)));
    host_->setFocus();
    return;
  }
  const std::array<std::string, 9> params =
      TestMailParameter(Collect(), empfaenger, ctx_.konfig.Standortname);
  HandoffOptions options;
  // The handoff gets the program directory in native path form.
  options.program_dir = ToNativePath(ctx_.base_dir);
  std::string antwort;
  try {
    WarteCursor warten;
    antwort = ExecuteCMD("SendMail", params, kTestMailTimeoutMs, options);
  } catch (...) {
    antwort.clear();
  }
  // Only the exact answer "TRUE" counts as success. An exception, a timeout leading to an empty
  // answer, or any other text shows the failure message.
  Messages::Show(this,
                 FromAnsi(std::string(antwort == "TRUE" ? kTestMailErfolg : kTestMailFehler)));
}

// Any exception gives false, so the caller does not redraw.
bool EditMailServer(ClientContext& ctx, int index, bool duplicate) {
  try {
    return Window<MailServerForm>(ctx).Edit(index, duplicate);
  } catch (...) {
    return false;
  }
}

}  // namespace vx::client
