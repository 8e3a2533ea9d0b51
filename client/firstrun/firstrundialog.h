// The first-run setup (TForm15, "Grundeinrichtung"): creates the first administrator and a
// complete set of configuration files for a new installation.
#pragma once

#include <QDialog>
#include <QString>

#include "client/context/context.h"
#include "shared/grundeinrichtung.h"

class QLineEdit;
class QPushButton;

namespace vx::client {

class MainWindow;

// Which box a failed check points at; kNone when the input is accepted.
using FirstRunFeld = GrundeinrichtungFeld;

struct FirstRunPruefung {
  FirstRunFeld feld = FirstRunFeld::kNone;
  QString meldung;
};

// The checks of "Fertig stellen" (shared with vigilantixctl init), on the boxes' texts.
FirstRunPruefung PruefeGrundeinrichtung(const QString& name, bool name_is_placeholder,
                                        const QString& passwort, const QString& wiederholung,
                                        const QString& mail_an);

class FirstRunDialog : public QDialog {  // TForm15
  Q_OBJECT
 public:
  explicit FirstRunDialog(QWidget* parent = nullptr);

  // Fills the boxes with their initial content and shows the dialog modally until the input
  // is accepted; false only when the modal loop was ended from outside.
  bool Open();

  QString UserName() const;
  QString Password() const;
  QString MailAn() const;

  // "Fertig stellen": true (and the dialog accepted) when every check passed.
  bool FertigStellen();

  // Escape and the window manager cannot close it.
  void reject() override {}

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Reset();
  void SetPlaceholder(QLineEdit* box, const QString& text);
  QLineEdit* Box(FirstRunFeld feld) const;

  QLineEdit* name_;
  QLineEdit* passwort_;
  QLineEdit* wiederholung_;
  QLineEdit* mail_an_;
  QPushButton* fertig_;
};

// Runs the dialog and then writes the administrator, the default recipient and the three
// configuration files through the main window, asking first whether existing data stays.
void RunGrundeinrichtung(ClientContext& ctx, MainWindow& main, FirstRunDialog& dialog);

}  // namespace vx::client
