/*
 * Builds the first-run dialog, checks its boxes through the shared check and runs the setup.
 * RunGrundeinrichtung opens the dialog, which stays up until FertigStellen finds every check
 * passed. The converted texts then go to FuehreGrundeinrichtungAus together with a MainWindowZiel,
 * through which the setup reads and writes the configuration in step with the main window's
 * controls. In the name and mail boxes, an italic font marks placeholder text, which the event
 * filter clears on focus.
 */
#include "client/firstrun/firstrundialog.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "client/common/ansi.h"
#include "client/mainwindow/mainwindow.h"
#include "client/ui/messages.h"

namespace vx::client {

namespace {

const QString kNamePlaceholder = QStringLiteral("Benutzer");
const QString kPasswortPlaceholder = QStringLiteral("Passwort");

// Only the italic font marks a placeholder, so "Benutzer" typed by hand counts as a real name.
bool IsPlaceholder(const QLineEdit* box) {
  return box->font().italic();
}

void SetItalic(QLineEdit* box, bool italic) {
  QFont f = box->font();
  f.setItalic(italic);
  box->setFont(f);
}

}  // namespace

// The boxes' texts go to the shared check as CP1252; the field and message come back, with the
// message as QString.
FirstRunPruefung PruefeGrundeinrichtung(const QString& name, bool name_is_placeholder,
                                        const QString& passwort, const QString& wiederholung,
                                        const QString& mail_an) {
  const GrundeinrichtungPruefung p = vx::PruefeGrundeinrichtung(
      ToAnsi(name), name_is_placeholder, ToAnsi(passwort), ToAnsi(wiederholung), ToAnsi(mail_an));
  return {p.feld, FromAnsi(p.meldung)};
}

FirstRunDialog::FirstRunDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("TForm15"));
  setWindowTitle(QStringLiteral("Grundeinrichtung"));
  setModal(true);

  auto* heading = new QLabel(QStringLiteral("Adminuser anlegen"), this);
  heading->setObjectName(QStringLiteral("Label1"));
  QFont hf = heading->font();
  hf.setBold(true);
  hf.setUnderline(true);
  heading->setFont(hf);

  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("Edit1"));
  passwort_ = new QLineEdit(this);
  passwort_->setObjectName(QStringLiteral("Edit2"));
  passwort_->setEchoMode(QLineEdit::Password);
  wiederholung_ = new QLineEdit(this);
  wiederholung_->setObjectName(QStringLiteral("Edit3"));
  wiederholung_->setEchoMode(QLineEdit::Password);
  mail_an_ = new QLineEdit(this);
  mail_an_->setObjectName(QStringLiteral("Edit4"));
  mail_an_->setMinimumWidth(220);
  fertig_ = new QPushButton(QStringLiteral("Fertig stellen"), this);
  fertig_->setObjectName(QStringLiteral("Button1"));

  auto* grid = new QGridLayout;
  const struct {
    const char* object;
    QString caption;
    QLineEdit* box;
  } rows[] = {
      {"Panel1", QStringLiteral("User"), name_},
      {"Panel2", QStringLiteral("Passwort"), passwort_},
      {"Panel3", QStringLiteral("Wiederholung"), wiederholung_},
      {"Panel4", QStringLiteral("Standard \"Mail An\""), mail_an_},
  };
  int row = 0;
  for (const auto& r : rows) {
    auto* label = new QLabel(r.caption, this);
    label->setObjectName(QString::fromLatin1(r.object));
    label->setBuddy(r.box);
    grid->addWidget(label, row, 0);
    grid->addWidget(r.box, row, 1);
    ++row;
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(fertig_);
  auto* top = new QVBoxLayout(this);
  // A small fixed window: its size follows the look's fonts but not the user's dragging.
  top->setSizeConstraint(QLayout::SetFixedSize);
  top->addWidget(heading);
  top->addLayout(grid);
  top->addLayout(buttons);
  setTabOrder(name_, passwort_);
  setTabOrder(passwort_, wiederholung_);
  setTabOrder(wiederholung_, mail_an_);
  setTabOrder(mail_an_, fertig_);

  for (QLineEdit* box : {name_, passwort_, wiederholung_, mail_an_}) box->installEventFilter(this);
  // Enter in the name box moves on (see eventFilter); in the other three boxes it presses
  // the button, which stays the default button.
  fertig_->setDefault(true);
  connect(fertig_, &QPushButton::clicked, this, &FirstRunDialog::FertigStellen);
  // Reset runs here and again in each Open, so every showing starts from the same content.
  Reset();
}

void FirstRunDialog::SetPlaceholder(QLineEdit* box, const QString& text) {
  box->setText(text);
  SetItalic(box, true);
}

void FirstRunDialog::Reset() {
  SetPlaceholder(name_, kNamePlaceholder);
  // The password boxes hold "Passwort" as ordinary upright text, so focus does not clear it and
  // the check receives it like typed text.
  passwort_->setText(kPasswortPlaceholder);
  wiederholung_->setText(kPasswortPlaceholder);
  SetPlaceholder(mail_an_, QLatin1String(kBeispielMailAdresse));
  // Clears the result of an earlier run (0 is QDialog::Rejected).
  setResult(0);
}

bool FirstRunDialog::Open() {
  Reset();
  return exec() == QDialog::Accepted;
}

QString FirstRunDialog::UserName() const {
  return name_->text();
}
QString FirstRunDialog::Password() const {
  return passwort_->text();
}
QString FirstRunDialog::MailAn() const {
  return mail_an_->text();
}

// kNone has no box and gives null; FertigStellen asks only after a failed check.
QLineEdit* FirstRunDialog::Box(FirstRunFeld feld) const {
  switch (feld) {
    case FirstRunFeld::kName:
      return name_;
    case FirstRunFeld::kPasswort:
      return passwort_;
    case FirstRunFeld::kWiederholung:
      return wiederholung_;
    case FirstRunFeld::kMailAn:
      return mail_an_;
    case FirstRunFeld::kNone:
      break;
  }
  return nullptr;
}

bool FirstRunDialog::FertigStellen() {
  const FirstRunPruefung p =
      PruefeGrundeinrichtung(name_->text(), IsPlaceholder(name_), passwort_->text(),
                             wiederholung_->text(), mail_an_->text());
  // A failed check keeps the dialog open and selects the named box's text, with the cursor there,
  // for retyping.
  if (p.feld != FirstRunFeld::kNone) {
    Messages::Show(this, p.meldung);
    QLineEdit* box = Box(p.feld);
    box->selectAll();
    box->setFocus();
    return false;
  }
  accept();
  return true;
}

void FirstRunDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Focus starts on the button, so no box's focus-in clears a placeholder before the user picks
  // that box, and Enter confirms.
  fertig_->setFocus();
}

bool FirstRunDialog::eventFilter(QObject* watched, QEvent* event) {
  auto* box = qobject_cast<QLineEdit*>(watched);
  if (box == nullptr) return QDialog::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::FocusIn:
      // Entering the name or mail box while it shows a placeholder empties it and makes it
      // upright.
      if ((box == name_ || box == mail_an_) && IsPlaceholder(box)) {
        box->clear();
        SetItalic(box, false);
      }
      break;
    case QEvent::FocusOut:
      // Leaving either of those boxes while the name box is empty restores only the name
      // placeholder; an emptied mail box stays empty.
      if ((box == name_ || box == mail_an_) && name_->text().isEmpty()) {
        SetPlaceholder(name_, kNamePlaceholder);
      }
      break;
    case QEvent::MouseButtonRelease:
      // After the click has placed the cursor, the whole text is selected.
      if (box == passwort_ || box == wiederholung_) {
        // Queued with the box as context, so the call is dropped if the box is gone.
        QTimer::singleShot(0, box, &QLineEdit::selectAll);
      }
      break;
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // Enter in the name box moves to the password box and selects its text, so typing replaces
      // it. Returning true keeps Enter from pressing the default button.
      if (box == name_ && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        passwort_->setFocus();
        passwort_->selectAll();
        return true;
      }
      break;
    }
    default:
      break;
  }
  return QDialog::eventFilter(watched, event);
}

namespace {

// The setup's file steps through the main window, so its controls show what is written and
// the main settings are saved from them, as the window's own save does.
class MainWindowZiel final : public GrundeinrichtungZiel {
 public:
  MainWindowZiel(ClientContext& ctx, MainWindow& main) : ctx_(ctx), main_(main) {}
  TClientKonfig& Konfig() override { return ctx_.konfig; }
  // A full read refreshes the whole display; a partial one refreshes only the settings.
  void Read(KonfigBereich bereich) override {
    main_.ClientReadKonfig(bereich);
    main_.RefreshAnzeige(bereich == KonfigBereich::kAlles ? Anzeige::kAlles
                                                          : Anzeige::kEinstellungen);
  }
  bool Write(KonfigBereich bereich) override {
    // The controls are refreshed before the save, because the save reads the main settings from
    // them.
    main_.RefreshAnzeige(Anzeige::kEinstellungen);
    main_.ClientWriteKonfig(bereich);
    return true;  // the window's save swallows its failures
  }

 private:
  ClientContext& ctx_;
  MainWindow& main_;
};

}  // namespace

void RunGrundeinrichtung(ClientContext& ctx, MainWindow& main, FirstRunDialog& dialog) {
  try {
    // When Open ends without acceptance, the function returns before the closing message.
    if (!dialog.Open()) return;
    MainWindowZiel ziel(ctx, main);
    (void)FuehreGrundeinrichtungAus(
        ToNativePath(ctx.base_dir), ToAnsi(dialog.UserName()), ToAnsi(dialog.Password()),
        ToAnsi(dialog.MailAn()),
        [&dialog] { return Messages::AskJaNein(&dialog, FromAnsi(kGrundeinrichtungFrage)); }, ziel);
  } catch (...) {
  }
  // Reached after a finished setup and also after an exception, so the message shows in both
  // cases.
  Messages::Show(&dialog, FromAnsi(kGrundeinrichtungFertig));
}

}  // namespace vx::client
