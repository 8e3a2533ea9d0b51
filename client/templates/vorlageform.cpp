/*
 * Builds and runs the modal wizard that proposes events for a mail server. Run resets the window
 * and fills the three shared settings, then waits in exec. During that wait Button3Click lists the
 * machine's running mail services and the domain's MX hosts into generated_, and ShowGenerated
 * shows them as ticked rows. A timer enables the take-over button once there are proposals. After
 * acceptance, the ticked rows, which are in generated_ order, and the combo box indices go to
 * UebernommeneEvents. RunVorlage wraps the whole run and treats any exception as a cancel.
 */
#include "client/templates/vorlageform.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdlib>

#include "client/catalogue/zeitliste.h"
#include "client/common/ansi.h"
#include "client/templates/mxlookup.h"
#include "client/templates/vorlage.h"
#include "client/templates/vorlagelogik.h"
#include "client/ui/groupbox.h"
#include "client/ui/messages.h"
#include "client/ui/windowset.h"
#include "platform/codepage.h"
#include "platform/servicelisting.h"
#include "platform/tcpclient.h"

namespace vx::client {
namespace {

constexpr int kDnsWartezeitMs = 5000;
constexpr int kSmtpWartezeitMs = 10000;
constexpr int kSmtpPort = 25;

// The port the reachability test knocks on. Tests name another through
// VIGILANTIX_VORLAGE_SMTP_PORT, so that they need no listener on port 25; the proposed checks
// always name port 25.
int SmtpTestPort() {
  // A value that is not a number, or that lies outside 1..65535, falls back to 25. E.g. "abc"
  // gives atoi 0 and so 25.
  const char* over = std::getenv("VIGILANTIX_VORLAGE_SMTP_PORT");
  if (over == nullptr || *over == '\0') return kSmtpPort;
  const int port = std::atoi(over);
  return port > 0 && port < 65536 ? port : kSmtpPort;
}

// Sets the object name and returns the widget, so creating and naming a widget stay one
// expression.
template <class T>
T* Named(T* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

// Holds the wait cursor for the length of its scope, so the cursor is restored on every way out,
// exceptions included.
class WarteCursor {
 public:
  WarteCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WarteCursor() { QApplication::restoreOverrideCursor(); }
  WarteCursor(const WarteCursor&) = delete;
  WarteCursor& operator=(const WarteCursor&) = delete;
};

// Column indices of the proposal list; the check box sits in kNr.
enum Spalte { kNr, kBezeichnung, kBefehl };

}  // namespace

VorlageForm::VorlageForm(ClientContext& ctx) : ctx_(ctx) {
  setObjectName(QStringLiteral("Form22"));
  setWindowTitle(QStringLiteral("Exchangeserver Vorlage"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  setModal(true);
  setSizeGripEnabled(true);

  tabs_ = Named(new QTabWidget, "PageControl1");
  auto* seite = Named(new QWidget, "TabSheet1");
  machine_ = Named(new QLineEdit, "LabeledEdit1");
  domain_ = Named(new QLineEdit, "LabeledEdit2");
  ermitteln_ = Named(new QPushButton(QStringLiteral("Daten ermitteln")), "Button3");
  // Only ok_ is a default button, so Enter in a field does not start the slow lookup.
  ermitteln_->setAutoDefault(false);
  auto* machine_label =
      Named(new QLabel(QStringLiteral("Interne Netzwerk-IP oder Hostname des Exchangeservers")),
            "Label1");
  machine_label->setBuddy(machine_);
  auto* domain_label =
      Named(new QLabel(QStringLiteral("Maildomain [postmaster@example.org]")), "Label2");
  domain_label->setBuddy(domain_);
  // Labels above their fields: the machine's label is long, and beside it the fields would
  // keep too little room for a host name or an address.
  auto* seite_grid = new QGridLayout(seite);
  // Only column 0 stretches, so the button keeps its own width beside the domain field.
  seite_grid->setColumnStretch(0, 1);
  seite_grid->addWidget(machine_label, 0, 0);
  seite_grid->addWidget(machine_, 1, 0);
  seite_grid->addWidget(domain_label, 2, 0);
  seite_grid->addWidget(domain_, 3, 0);
  seite_grid->addWidget(ermitteln_, 3, 1);
  tabs_->addTab(seite, QStringLiteral("Datenermittlung"));

  list_ = Named(new QTreeWidget, "ListView1");
  list_->setRootIsDecorated(false);
  list_->setAllColumnsShowFocus(true);
  list_->setHeaderLabels(
      {QStringLiteral("Nr."), QStringLiteral("Bezeichnung"), QStringLiteral("Befehl")});
  list_->setColumnWidth(kNr, 30);
  list_->setColumnWidth(kBezeichnung, 200);
  list_->setColumnWidth(kBefehl, 250);
  list_->setMinimumHeight(160);

  auto* gruppe = Named(
      new TitledGroupBox(QStringLiteral("Einstellungen für alle Sensoren"), nullptr), "GroupBox1");
  mailserver_ = Named(new QComboBox, "ComboBox1");
  ausfall_ = Named(new QComboBox, "ComboBox2");
  wiederholung_ = Named(new QComboBox, "ComboBox3");
  auto* gruppe_grid = new QGridLayout(gruppe);
  int spalte = 0;
  // Each call puts a label over its combo box in the next column; spalte counts the columns
  // already used.
  auto add_feld = [&](const QString& text, const char* label_name, QComboBox* feld) {
    feld->setEditable(false);
    feld->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* label = Named(new QLabel(text), label_name);
    label->setBuddy(feld);
    gruppe_grid->addWidget(label, 0, spalte);
    gruppe_grid->addWidget(feld, 1, spalte);
    gruppe_grid->setColumnStretch(spalte, 1);
    ++spalte;
  };
  add_feld(QStringLiteral("Mailserver"), "Label3", mailserver_);
  add_feld(QStringLiteral("Ausfallzeit"), "Label4", ausfall_);
  add_feld(QStringLiteral("Mail-Wiederholung"), "Label5", wiederholung_);

  ok_ = Named(new QPushButton(QStringLiteral("Übernhemen")), "Button1");
  cancel_ = Named(new QPushButton(QStringLiteral("Abbrechen")), "Button2");
  ok_->setDefault(true);
  cancel_->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);

  auto* top = new QVBoxLayout(this);
  top->addWidget(tabs_);
  top->addWidget(list_, 1);
  top->addWidget(gruppe);
  top->addLayout(buttons);
  resize(640, 480);

  setTabOrder(machine_, domain_);
  setTabOrder(domain_, ermitteln_);
  setTabOrder(ermitteln_, list_);
  setTabOrder(list_, mailserver_);
  setTabOrder(mailserver_, ausfall_);
  setTabOrder(ausfall_, wiederholung_);
  setTabOrder(wiederholung_, ok_);
  setTabOrder(ok_, cancel_);

  button_timer_ = Named(new QTimer(this), "Timer1");
  button_timer_->setInterval(200);
  // has_events_ is polled every 200 ms, so nothing else has to enable the button where the flag
  // changes.
  connect(button_timer_, &QTimer::timeout, this, [this] { ok_->setEnabled(has_events_); });
  connect(ermitteln_, &QPushButton::clicked, this, &VorlageForm::Button3Click);
  // accepted_ is set only here. Escape and closing by the frame reject without it, so Run returns
  // false.
  connect(ok_, &QPushButton::clicked, this, [this] {
    accepted_ = true;
    accept();
  });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  InstallHelpKey(this, ctx_);
}

bool VorlageForm::Run(const QString& name, TEventListe* result) {
  // Every run starts empty: earlier proposals, rows and acceptance are dropped, and the take-over
  // button stays off until a lookup yields events.
  result->clear();
  generated_.clear();
  ShowGenerated();
  accepted_ = false;
  has_events_ = false;
  ok_->setEnabled(false);
  button_timer_->start();
  CenterOnScreen(this);

  // For any other name, the title and fields keep the values they already had.
  if (name == QLatin1String("exchange")) {
    setWindowTitle(QStringLiteral("Exchangeserver Vorlage"));
    tabs_->setCurrentIndex(0);
    machine_->setText(QStringLiteral("127.0.0.1"));
    domain_->clear();
  }

  QStringList zeiten;
  FillZeitliste(zeiten);
  ausfall_->clear();
  ausfall_->addItems(zeiten);
  // findText yields -1 when the entry is missing, which leaves no item selected.
  ausfall_->setCurrentIndex(ausfall_->findText(QStringLiteral("5 Minuten")));
  FillWiederholungsliste(zeiten);
  wiederholung_->clear();
  wiederholung_->addItems(zeiten);
  // UebernommeneEvents reads index 0 of this list as no repetition; 5 is the preset.
  wiederholung_->setCurrentIndex(5);
  mailserver_->clear();
  mailserver_->addItem(QStringLiteral("ABGESCHALTET"));
  for (const TMailServer& s : ctx_.konfig.MailServer) mailserver_->addItem(FromAnsi(s.Name));
  // Preselects the first configured mail server, or "ABGESCHALTET" when none is configured. Index
  // 0 later becomes "-1".
  mailserver_->setCurrentIndex(mailserver_->count() > 1 ? 1 : 0);

  machine_->setFocus();
  exec();
  button_timer_->stop();
  if (!accepted_) return false;

  // One flag per row. ShowGenerated made the rows in generated_ order, so flag i belongs to event
  // i.
  std::vector<bool> ticked;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    ticked.push_back(list_->topLevelItem(i)->checkState(kNr) == Qt::Checked);
  }
  *result = UebernommeneEvents(generated_, ticked, mailserver_->currentIndex(),
                               ausfall_->currentIndex(), wiederholung_->currentIndex());
  return true;
}

void VorlageForm::Button3Click() {
  // Each lookup replaces the earlier proposals; services come first, then MX hosts.
  generated_.clear();
  {
    WarteCursor warten;
    // If one lookup fails, its message is shown and the other lookup still runs.
    ErmittleDienste(ToAnsi(machine_->text()));
    ErmittleMailExchanger(MailDomain(ToAnsi(domain_->text())));
  }
  // The common defaults are applied to every proposal. has_events_ is only ever set here, never
  // cleared.
  VorlageGrundwerte(generated_);
  if (!generated_.empty()) has_events_ = true;
  ShowGenerated();
}

void VorlageForm::ErmittleDienste(const std::string& machine) {
  std::vector<ListedService> services;
  Status s;
  // Exceptions are turned into a Status, so they are shown like any other failure.
  try {
    s = ListServices(machine, &services);
  } catch (const std::exception& e) {
    s = Status::IOError(e.what());
  }
  if (!s.ok()) {
    Messages::Show(this, QStringLiteral("Fehler beim Ermitteln der Exchangedienste. [") +
                             FromAnsi(s.message()) + QStringLiteral("]"));
    return;
  }
  for (const ListedService& d : services) {
    // Only services that are running and named in the mail list are proposed.
    if (d.state != ServiceState::kRunning || !IstMailDienst(d.name)) continue;
    // A service without a display name of its own goes by its name, as the managers show it.
    const std::string anzeige = d.display_name.empty() ? d.name : Utf8ToCp1252(d.display_name);
    generated_.push_back(DienstEvent(d.name, anzeige, machine));
  }
}

void VorlageForm::ErmittleMailExchanger(const std::string& domain) {
  // An empty domain field skips the lookup without a message.
  if (domain.empty()) return;
  std::vector<MxRecord> mx;
  Status s;
  try {
    s = LookupMx(domain, kDnsWartezeitMs, &mx);
  } catch (const std::exception& e) {
    s = Status::IOError(e.what());
  }
  if (!s.ok()) {
    Messages::Show(this, QStringLiteral("Fehler in der DNS Abfrage. [") + FromAnsi(s.message()) +
                             QStringLiteral("]"));
    return;
  }
  for (const MxRecord& r : mx) {
    generated_.push_back(MxEvent(r.host, r.preference, domain));
    bool erreicht = false;
    // Up to two connects of up to 10 s each, so one unreachable host can hold the dialog for about
    // 20 s.
    for (int versuch = 0; versuch < 2 && !erreicht; ++versuch) {
      SocketFd fd;
      erreicht = TcpConnect(r.host, SmtpTestPort(), kSmtpWartezeitMs, &fd).ok();
    }
    // The event was added before this test, so an unreachable host stays in the list; the message
    // only warns.
    if (!erreicht) {
      Messages::Show(this, QStringLiteral("Achtung SMTP-Server ") + FromAnsi(r.host) +
                               QStringLiteral(" ist nicht erreichbar, wird aber trotzdem mit in "
                                              "die Liste aufgenommen."));
    }
  }
}

void VorlageForm::ShowGenerated() {
  list_->clear();
  QList<QTreeWidgetItem*> rows;
  // Rows are numbered from 1 and start ticked.
  for (size_t i = 0; i < generated_.size(); ++i) {
    auto* item = new QTreeWidgetItem(QStringList{
        QString::number(i + 1), FromAnsi(generated_[i].Name), FromAnsi(SensorText(generated_[i]))});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(kNr, Qt::Checked);
    rows << item;
  }
  list_->addTopLevelItems(rows);
}

bool RunVorlage(ClientContext& ctx, const QString& name, TEventListe* result) {
  // Any exception ends the run like a cancel: result is cleared and false is returned.
  try {
    return Window<VorlageForm>(ctx).Run(name, result);
  } catch (...) {
    result->clear();
    return false;
  }
}

}  // namespace vx::client
