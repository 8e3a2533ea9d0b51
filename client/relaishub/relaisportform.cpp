/*
 * Builds the modal port configuration dialog and runs it. Edit splits the stored remote text into
 * host and password, sets the four lists from the stored port-and-condition text, and writes both
 * texts back only after the dialog is accepted. Any change of a list rebuilds the hidden port text
 * with PortText, and that hidden text is what Edit returns. The buttons send blocking requests to
 * the hub with SendBefehl and show the answers, with Sperre disabling the lower controls and the
 * buttons for the length of each request. Every handler runs inside a catch-all wrapper, and
 * EditRelaisPort turns any exception into a cancel.
 */
#include "client/relaishub/relaisportform.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "client/common/ansi.h"
#include "client/relaishub/relaishub.h"
#include "client/relaishub/relaisport.h"
#include "client/ui/messages.h"
#include "client/ui/windowset.h"
#include "shared/usbio.h"

namespace vx::client {

using namespace Qt::StringLiterals;

namespace {

// While a request blocks the window: the controls that could start another one or close the
// dialog are off, and they come back on however the request ends.
class Sperre {
 public:
  // A local object: the wait cursor pushed here is popped in the destructor, and each listed
  // widget is disabled in between.
  explicit Sperre(const QList<QWidget*>& widgets) : widgets_(widgets) {
    for (QWidget* w : widgets_) w->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  // Runs on a normal return and on exception unwinding alike, so a failed request cannot leave the
  // controls disabled. Every listed widget is switched back on, whatever state it had before.
  ~Sperre() {
    QApplication::restoreOverrideCursor();
    for (QWidget* w : widgets_) w->setEnabled(true);
  }
  Sperre(const Sperre&) = delete;
  Sperre& operator=(const Sperre&) = delete;

 private:
  QList<QWidget*> widgets_;
};

// The buddy ties the label to its field, so the label's shortcut and accessibility point at that
// field.
QLabel* Beschriftung(const QString& text, const char* name, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  label->setBuddy(buddy);
  return label;
}

// Not editable, so the current index is always a position in the given entry list (or -1), which
// is what PortAuswahl and PortText expect.
QComboBox* Liste(const QStringList& eintraege, const char* name, QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(QLatin1String(name));
  combo->setEditable(false);
  combo->addItems(eintraege);
  combo->setMaxVisibleItems(16);
  return combo;
}

}  // namespace

// The four lists are filled from the shared entry lists, so their positions match the indexes
// AuswahlAus returns and PortText reads.
RelaisPortForm::RelaisPortForm(ClientContext& ctx)
    : ctx_(ctx),
      host_(new QLineEdit(this)),
      kennwort_(new QLineEdit(this)),
      information_(new QPlainTextEdit(this)),
      abfragen_(new QPushButton(this)),
      geraet_(Liste(GeraetEintraege(), "ComboBox1", this)),
      port_(Liste(PortEintraege(), "ComboBox2", this)),
      bedingung_(Liste(BedingungEintraege(), "ComboBox3", this)),
      wert_(Liste(WertEintraege(), "ComboBox4", this)),
      status_(new QPushButton(u"Status"_s, this)),
      wert_zeigen_(new QPushButton(u"Wert zeigen"_s, this)),
      port_text_(new QLineEdit(this)),
      uebernehmen_(new QPushButton(u"Übernehmen"_s, this)),
      abbruch_(new QPushButton(u"Abbruch"_s, this)) {
  setObjectName(u"Form23"_s);
  setWindowTitle(u"RelaisHub Portkonfiguration"_s);
  setModal(true);

  host_->setObjectName(u"Edit1"_s);
  // Wide enough for about 28 average characters of host name and port.
  host_->setMinimumWidth(host_->fontMetrics().averageCharWidth() * 28);
  kennwort_->setObjectName(u"Edit2"_s);
  kennwort_->setEchoMode(QLineEdit::Password);
  information_->setObjectName(u"Memo1"_s);
  information_->setReadOnly(true);
  information_->setLineWrapMode(QPlainTextEdit::NoWrap);
  information_->setTabChangesFocus(true);
  // Four text lines, both frames and a small margin; the field never grows with the dialog.
  information_->setFixedHeight(information_->fontMetrics().lineSpacing() * 4 +
                               2 * information_->frameWidth() + 8);
  abfragen_->setObjectName(u"Button4"_s);
  abfragen_->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  abfragen_->setToolTip(u"Informationen abfragen"_s);
  abfragen_->setAccessibleName(u"Informationen abfragen"_s);
  abfragen_->setAutoDefault(false);
  status_->setObjectName(u"Button5"_s);
  status_->setAutoDefault(false);
  wert_zeigen_->setObjectName(u"Button3"_s);
  wert_zeigen_->setAutoDefault(false);
  port_text_->setObjectName(u"Edit3"_s);
  // Never shown: it only carries the result text between the lists and Edit.
  port_text_->setVisible(false);
  uebernehmen_->setObjectName(u"Button1"_s);
  // The only default button, so Enter in a field accepts; the others have autoDefault off and do
  // not take over Enter when focused.
  uebernehmen_->setDefault(true);
  abbruch_->setObjectName(u"Button2"_s);
  abbruch_->setAutoDefault(false);

  auto* oben = new QGridLayout;
  oben->addWidget(Beschriftung(u"Remote IP/Name  "_s, "Label1", host_, this), 0, 0);
  oben->addWidget(host_, 0, 1);
  oben->addWidget(abfragen_, 0, 2);
  oben->addWidget(Beschriftung(u"Kennwort  "_s, "Label2", kennwort_, this), 1, 0);
  oben->addWidget(kennwort_, 1, 1);
  oben->addWidget(Beschriftung(u"Information"_s, "Label3", information_, this), 2, 0, Qt::AlignTop);
  oben->addWidget(information_, 2, 1, 1, 2);
  oben->setColumnStretch(1, 1);

  QLabel* geraet_label = Beschriftung(u"Gerät (USB Board)"_s, "Label4", geraet_, this);
  QLabel* port_label = Beschriftung(u"Port"_s, "Label5", port_, this);
  QLabel* bedingung_label = Beschriftung(u"Bedingung (Fehlerfall):"_s, "Label6", bedingung_, this);
  QLabel* wert_label = Beschriftung(u"Wert"_s, "Label7", wert_, this);
  auto* hinweis = new QLabel(
      u"Hinweis: Bei Auswahl eines Counters ist zu beachten, dass dieser "
      u"nach jeder erfüllten Bedingung auf 0 zurückgesetzt wird."_s,
      this);
  hinweis->setObjectName(u"Label8"_s);
  hinweis->setWordWrap(true);

  auto* unten = new QGridLayout;
  unten->addWidget(geraet_label, 0, 0);
  unten->addWidget(geraet_, 0, 1);
  unten->addWidget(status_, 0, 2);
  unten->addWidget(port_label, 1, 0);
  unten->addWidget(port_, 1, 1);
  unten->addWidget(wert_zeigen_, 1, 2);
  unten->addWidget(bedingung_label, 2, 0);
  unten->addWidget(bedingung_, 2, 1);
  unten->addWidget(wert_label, 3, 0);
  unten->addWidget(wert_, 3, 1);
  unten->addWidget(hinweis, 4, 0, 1, 3);
  unten->setColumnStretch(1, 1);

  auto* knoepfe = new QHBoxLayout;
  knoepfe->addStretch();
  knoepfe->addWidget(uebernehmen_);
  knoepfe->addWidget(abbruch_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(oben);
  layout->addSpacing(8);
  layout->addLayout(unten);
  layout->addStretch();
  layout->addLayout(knoepfe);

  setTabOrder(host_, abfragen_);
  setTabOrder(abfragen_, kennwort_);
  setTabOrder(kennwort_, information_);
  setTabOrder(information_, geraet_);
  setTabOrder(geraet_, status_);
  setTabOrder(status_, port_);
  setTabOrder(port_, wert_zeigen_);
  setTabOrder(wert_zeigen_, bedingung_);
  setTabOrder(bedingung_, wert_);
  setTabOrder(wert_, uebernehmen_);
  setTabOrder(uebernehmen_, abbruch_);

  // The host and password fields are not in this list and stay enabled during a request.
  gesperrt_waehrend_abfrage_ = {geraet_,      port_,           bedingung_, wert_,    geraet_label,
                                port_label,   bedingung_label, wert_label, hinweis,  status_,
                                wert_zeigen_, uebernehmen_,    abbruch_,   abfragen_};

  // Every handler catches everything: a failure must never take the client down.
  auto sicher = [this](void (RelaisPortForm::*handler)()) {
    // Turns a member pointer into a slot. Exceptions are swallowed so none reaches Qt's event
    // loop; whatever the handler changed before throwing stays changed.
    return [this, handler] {
      try {
        (this->*handler)();
      } catch (...) {
      }
    };
  };
  // All four lists share one slot, so any index change rebuilds the whole port text from all four
  // positions.
  for (QComboBox* liste : {geraet_, port_, bedingung_, wert_}) {
    connect(liste, &QComboBox::currentIndexChanged, this,
            sicher(&RelaisPortForm::AuswahlGeaendert));
  }
  connect(abfragen_, &QPushButton::clicked, this, sicher(&RelaisPortForm::Informationen));
  connect(wert_zeigen_, &QPushButton::clicked, this, sicher(&RelaisPortForm::WertZeigen));
  connect(status_, &QPushButton::clicked, this, sicher(&RelaisPortForm::Status));
  connect(uebernehmen_, &QPushButton::clicked, this, sicher(&RelaisPortForm::Uebernehmen));
  // Cancelling needs no handler: Edit sees a result other than Accepted and leaves both texts
  // untouched.
  connect(abbruch_, &QPushButton::clicked, this, &QDialog::reject);
  InstallHelpKey(this, ctx_);
}

// Both arguments are in-out: they fill the fields when the dialog opens and are overwritten only
// when it is accepted.
bool RelaisPortForm::Edit(QString& remote, QString& port_text) {
  setResult(QDialog::Rejected);
  CenterOnScreen(this);
  const RelaisRemote r = RemoteAus(remote);
  host_->setText(r.host_text);
  kennwort_->setText(r.kennwort);
  port_text_->setText(port_text);
  information_->clear();
  // Uses the host and password set just above, so it must come after them. An existing port text
  // queries the hub before the dialog appears; an empty one skips the network wait.
  if (!port_text.isEmpty()) Informationen();
  {
    // Opening shows the stored text; only the user's changes rebuild it.
    const QSignalBlocker b1(geraet_), b2(port_), b3(bedingung_), b4(wert_);
    // The blockers stop these four index changes from firing AuswahlGeaendert, which would
    // overwrite the hidden field with a text rebuilt from the lists.
    const PortAuswahl a = AuswahlAus(port_text);
    geraet_->setCurrentIndex(a.geraet);
    port_->setCurrentIndex(a.port);
    bedingung_->setCurrentIndex(a.bedingung);
    wert_->setCurrentIndex(a.wert);
  }
  host_->setFocus();
  // exec blocks until the dialog closes; the host text is returned as typed, and the password is
  // scrambled again by RemoteText.
  if (exec() != QDialog::Accepted) return false;
  remote = RemoteText(host_->text(), kennwort_->text());
  port_text = port_text_->text();
  return true;
}

void RelaisPortForm::AuswahlGeaendert() {
  port_text_->setText(PortText({geraet_->currentIndex(), port_->currentIndex(),
                                bedingung_->currentIndex(), wert_->currentIndex()}));
}

// Rebuilding once more before accepting makes the returned text follow the lists even when no list
// changed after opening.
void RelaisPortForm::Uebernehmen() {
  AuswahlGeaendert();
  accept();
}

// Both info commands travel in one list; connection errors arrive in fehler, and InfoAuswerten
// decides between the information text and an error message. An exception only sets "Keine
// Verbindung!" and shows no message.
void RelaisPortForm::Informationen() {
  const Sperre sperre(gesperrt_waehrend_abfrage_);
  try {
    const RelaisZiel ziel = ZielAus(host_->text());
    TUSBIOBefehlListe liste = InfoBefehle(ToAnsi(kennwort_->text()));
    std::string fehler;
    SendBefehl(liste, ziel.host, ziel.port, fehler, kRelaisLimitMs, WireSide::kClient);
    const InfoErgebnis e = InfoAuswerten(liste, fehler);
    information_->setPlainText(e.information);
    if (!e.ok) Messages::Show(this, e.meldung, MessageKind::kError);
  } catch (...) {
    information_->setPlainText(u"Keine Verbindung!"_s);
  }
}

void RelaisPortForm::WertZeigen() {
  const Sperre sperre(gesperrt_waehrend_abfrage_);
  // No local try: an exception goes to the slot wrapper, while Sperre still restores the controls
  // during unwinding.
  const RelaisZiel ziel = ZielAus(host_->text());
  TUSBIOBefehl befehl =
      EingaengeBefehl(std::max(geraet_->currentIndex(), 0), ToAnsi(kennwort_->text()));
  std::string fehler;
  SendBefehl(befehl, ziel.host, ziel.port, fehler, kRelaisLimitMs, WireSide::kClient);
  Messages::Show(this, WertMeldung(befehl, fehler, port_->currentIndex()));
}

void RelaisPortForm::Status() {
  // Without a board or with a blank host it silently does nothing. The board position is passed as
  // text, together with the unsplit host text and the plain password.
  if (geraet_->currentIndex() < 0 || host_->text().trimmed().isEmpty()) return;
  ShowVM110Status(ctx_, host_->text(), QString::number(geraet_->currentIndex()), kennwort_->text());
}

// Any exception while the window is built or run counts as a cancel.
bool EditRelaisPort(ClientContext& ctx, QString& remote, QString& port_text) {
  try {
    return Window<RelaisPortForm>(ctx).Edit(remote, port_text);
  } catch (...) {
    return false;
  }
}

}  // namespace vx::client
