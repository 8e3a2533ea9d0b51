/*
 * Runs the recipients dialog modally: a combo box lists "ABGESCHALTET" followed by the configured
 * mail servers, and a multi-line field holds one address per line. Edit fills both from `ziel`
 * through the conversions of mailtextconv, runs exec and, only on accept, writes both parts back
 * in stored form. ServerGewechselt keeps the address field enabled only while a server is chosen.
 */
#include "client/mailtexts/mailzielform.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/common/ansi.h"
#include "client/mailtexts/mailtextconv.h"
#include "client/mailtexts/mailzieldialog.h"
#include "client/ui/windowset.h"

namespace vx::client {

MailZielForm::MailZielForm(ClientContext& ctx)
    : ctx_(ctx),
      server_(new QComboBox(this)),
      empfaenger_label_(new QLabel(QStringLiteral("Empfänger:"), this)),
      empfaenger_(new QPlainTextEdit(this)),
      uebernehmen_(new QPushButton(QStringLiteral("Übernehmen"), this)),
      abbruch_(new QPushButton(QStringLiteral("Abbruch"), this)) {
  setObjectName(QStringLiteral("Form4"));
  setWindowTitle(QStringLiteral("Mail Über/An"));
  setModal(true);

  server_->setObjectName(QStringLiteral("ComboBox1"));
  server_->setEditable(false);
  server_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  server_->setMinimumContentsLength(24);
  auto* server_label = new QLabel(QStringLiteral("Mailserver:"), this);
  server_label->setObjectName(QStringLiteral("Label1"));
  server_label->setBuddy(server_);
  empfaenger_label_->setObjectName(QStringLiteral("Label2"));
  empfaenger_label_->setBuddy(empfaenger_);
  empfaenger_->setObjectName(QStringLiteral("Memo1"));
  empfaenger_->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Enter starts the next address; Tab leaves the field.
  empfaenger_->setTabChangesFocus(true);
  const QFontMetrics fm(empfaenger_->font());
  // Six text lines plus both frame edges and a small margin; with a line spacing of 16 and a frame
  // width of 1 that is 96 + 2 + 8 = 106 pixels.
  empfaenger_->setFixedHeight(fm.lineSpacing() * 6 + 2 * empfaenger_->frameWidth() + 8);
  uebernehmen_->setObjectName(QStringLiteral("Button1"));
  uebernehmen_->setDefault(true);
  abbruch_->setObjectName(QStringLiteral("Button2"));
  abbruch_->setAutoDefault(false);

  auto* grid = new QGridLayout;
  grid->addWidget(server_label, 0, 0);
  grid->addWidget(server_, 0, 1);
  grid->addWidget(empfaenger_label_, 1, 0, Qt::AlignTop);
  grid->addWidget(empfaenger_, 1, 1);
  auto* knoepfe = new QHBoxLayout;
  knoepfe->addStretch();
  knoepfe->addWidget(uebernehmen_);
  knoepfe->addWidget(abbruch_);
  auto* layout = new QVBoxLayout(this);
  // A small fixed window: its size follows the look's fonts, not the user's dragging.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addLayout(grid);
  layout->addLayout(knoepfe);

  setTabOrder(server_, empfaenger_);
  setTabOrder(empfaenger_, uebernehmen_);
  setTabOrder(uebernehmen_, abbruch_);

  connect(server_, &QComboBox::currentIndexChanged, this, [this] {
    try {
      ServerGewechselt();
    } catch (...) {
    }
  });
  connect(uebernehmen_, &QPushButton::clicked, this, &QDialog::accept);
  connect(abbruch_, &QPushButton::clicked, this, &QDialog::reject);
  InstallHelpKey(this, ctx_);
}

void MailZielForm::ServerGewechselt() {
  // The addresses stay in the field while no server is chosen; they are kept on accept.
  const bool an = server_->currentIndex() > 0;
  empfaenger_label_->setEnabled(an);
  empfaenger_->setEnabled(an);
}

bool MailZielForm::Edit(MailZiel& ziel) {
  setResult(QDialog::Rejected);
  {
    // Signals are blocked while the list is rebuilt, so ServerGewechselt is not called for the
    // intermediate indices; it runs once afterwards.
    const QSignalBlocker block(server_);
    server_->clear();
    server_->addItem(QStringLiteral("ABGESCHALTET"));
    for (const auto& s : ctx_.konfig.MailServer) server_->addItem(FromAnsi(s.Name));
    // With three servers, "1" selects entry 2, while "-1", "7" or a text that is no number selects
    // entry 0.
    server_->setCurrentIndex(
        MailServerEintrag(ziel.server_num, static_cast<int>(ctx_.konfig.MailServer.size())));
  }
  // Stored "a;b;" shows as the two lines "a" and "b".
  empfaenger_->setPlainText(EmpfaengerAnzeige(ziel.empfaenger));
  ServerGewechselt();
  server_->setFocus();
  if (exec() != QDialog::Accepted) return false;
  MailZiel neu;
  // Both parts are built before `ziel` is assigned, so an exception on the way leaves it as it
  // was.
  neu.empfaenger = EmpfaengerAusMemo(empfaenger_->toPlainText());
  // Entry 0 stores "-1", entry 2 stores "1".
  neu.server_num = MailServerNum(server_->currentIndex());
  ziel = neu;
  return true;
}

bool EditMailZiel(ClientContext& ctx, MailZiel& ziel) {
  try {
    // Any exception reports false, as a cancel does.
    return Window<MailZielForm>(ctx).Edit(ziel);
  } catch (...) {
    return false;
  }
}

}  // namespace vx::client
