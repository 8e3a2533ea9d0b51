/*
 * Builds the main configuration window: a tab widget holding the main settings, the list tabs, an
 * update tab and an about tab, and a quit button. The constructor reads the whole configuration
 * into ctx_.konfig and fills the controls from it; a save button writes its area, reads it back,
 * refreshes those controls and offers a service restart, while reload only reads and refreshes. A
 * one-second timer, running only while the window is shown, refreshes the service status on the
 * first tab and shows a list's minus button only while a row is selected. Quitting saves the
 * chosen style and ends the event loop.
 */
#include "client/mainwindow/mainwindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QProcess>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

#include "client/common/ansi.h"
#include "client/mainwindow/mainwindow_ui.h"
#include "client/servicecontrol/servicecontrol.h"
#include "client/styles/styles.h"
#include "client/ui/groupbox.h"
#include "client/ui/messages.h"
#include "shared/handoff_client.h"

// Resources of a static library are not registered unless something names them.
static void InitClientResources() {
  // Q_INIT_RESOURCE may not be used inside a namespace, so this helper stands outside vx::client.
  Q_INIT_RESOURCE(client_resources);
}

namespace vx::client {
namespace {

// These names are joined to ctx_.base_dir by plain concatenation, so base_dir must end in a
// separator.
const QString kHelpFile = QStringLiteral("Vigilantix-Hilfe.pdf");
const QString kHistoryFile = QStringLiteral("Historie.txt");
const QString kServiceProgram = QStringLiteral("VigilantixExe");

// Handlers drop whatever they did not handle themselves, so the window stays usable.
template <class F>
void Quietly(F&& f) {
  try {
    f();
  } catch (...) {
  }
}

QPushButton* Button(const QString& text, const QString& name, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  // Enter in a text box must not fire whichever button happens to be the default.
  b->setAutoDefault(false);
  return b;
}

QLabel* Label(const QString& text, const QString& name, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  return l;
}

QLineEdit* LineEdit(const QString& name, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  return e;
}

QCheckBox* CheckBox(const QString& text, const QString& name, QWidget* parent) {
  auto* c = new QCheckBox(text, parent);
  c->setObjectName(name);
  return c;
}

// A resource that cannot be opened gives empty text; resources are read as UTF-8, unlike the
// history file, which goes through FromAnsi.
QString ResourceText(const QString& name) {
  QFile f(QStringLiteral(":/") + name);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

}  // namespace

LinkLabel::LinkLabel(const QString& text, const QString& name, QWidget* parent)
    : QLabel(text, parent) {
  setObjectName(name);
  setCursor(Qt::PointingHandCursor);
  // Gives the label its link colour before it is first shown.
  SetLook(false);
}

// The style's own link colour (blue in the light styles), so links stay legible on the dark
// ones; olive while the mouse is over them, lighter on a dark background. A sheet resolves
// "palette(link)" once, and the label's own palette may be the one saved when the previous
// look's sheet polished it; so the colour comes from the application's palette of the moment.
void LinkLabel::SetLook(bool hover) {
  hover_ = hover;
  // The application's palette for this widget's class, not the widget's own palette.
  const QPalette look = QApplication::palette(this);
  QString colour = look.color(QPalette::Link).name();
  if (hover) {
    // Lightness below 128 counts as dark: a window colour of #202020 has lightness 32 and gets
    // #c8c850.
    const bool dark = look.color(QPalette::Window).lightness() < 128;
    colour = dark ? QStringLiteral("#c8c850") : QStringLiteral("#808000");
  }
  const QString sheet =
      QStringLiteral("QLabel { color: %1; text-decoration: underline; }").arg(colour);
  // Setting the sheet changes the palette again; only a new colour may, or this never ends.
  if (styleSheet() != sheet) setStyleSheet(sheet);
}

void LinkLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  const QEvent::Type type = event->type();
  // SetLook only sets a sheet that differs from the current one, so the events that setting it
  // causes do not loop back here forever.
  if (type == QEvent::ApplicationPaletteChange || type == QEvent::PaletteChange ||
      type == QEvent::StyleChange) {
    SetLook(hover_);
  }
}

void LinkLabel::enterEvent(QEnterEvent* event) {
  QLabel::enterEvent(event);
  SetLook(true);
}

void LinkLabel::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  SetLook(false);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // Emitted on every mouse release the label receives, whichever button was used.
  emit clicked();
}

MainWindow::MainWindow(ClientContext& ctx, QWidget* parent)
    : QDialog(parent), ctx_(ctx), ui_(std::make_unique<Ui>()) {
  InitClientResources();
  setObjectName(QStringLiteral("Form2"));
  // The configuration must be read before RefreshAnzeige fills the controls, and BuildUi must
  // create those controls first.
  ClientReadKonfig(KonfigBereich::kAlles);
  BuildUi();
  setWindowTitle(QStringLiteral("Konfiguration und Information [Pultaris %1]")
                     .arg(QLatin1String(kClientVersion)));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  // Index 0 is the settings tab; TabChanged and TimerStep expect the tabs in the order BuildUi
  // adds them.
  ui_->pages->setCurrentIndex(0);
  RefreshAnzeige(Anzeige::kAlles);
  ui_->about_version->setText(QString::fromLatin1(kClientVersion).toUpper());

  const QStringList names = StyleNames();
  ui_->styles->addItems(names);
  // indexOf gives -1 for a style name that is not in the list, which leaves the box with nothing
  // selected.
  ui_->styles->setCurrentIndex(static_cast<int>(names.indexOf(ctx_.style_name)));

  // F1 reaches the window whichever control has the focus.
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  help->setObjectName(QStringLiteral("ShortcutHelp"));
  connect(help, &QShortcut::activated, this, [this] { Quietly([this] { ShowHelp(); }); });
  // The editors reach the help through the context; the main window outlives them all.
  ctx_.show_help = [this] { ShowHelp(); };

  ui_->timer = new QTimer(this);
  ui_->timer->setObjectName(QStringLiteral("Timer1"));
  // Started in showEvent and stopped in hideEvent, so it only ticks while the window is visible.
  ui_->timer->setInterval(1000);
  connect(ui_->timer, &QTimer::timeout, this, &MainWindow::TimerStep);
  resize(820, 600);
}

MainWindow::~MainWindow() {
  // Cleared so a later help request through the context finds no handler rather than a destroyed
  // window.
  ctx_.show_help = nullptr;
}

void MainWindow::BuildUi() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  ui_->pages = new QTabWidget(this);
  ui_->pages->setObjectName(QStringLiteral("PageControl1"));
  layout->addWidget(ui_->pages, 1);
  // The order fixes the tab indices the checks rely on: settings 0, the list tabs 1 to 3 as
  // TimerStep reads them (mail servers, events, users), update 4.
  BuildSettingsTab();
  BuildListTabs();
  BuildUpdateTab();
  BuildAboutTab();
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  ui_->beenden = Button(QStringLiteral("Beenden"), QStringLiteral("ButtonBeenden"), this);
  bottom->addWidget(ui_->beenden);
  layout->addLayout(bottom);
  connect(ui_->beenden, &QPushButton::clicked, this, &MainWindow::Beenden);
  connect(ui_->pages, &QTabWidget::currentChanged, this, &MainWindow::TabChanged);
  // Runs last: it connects the save and reload buttons of the list tabs, which BuildListTabs
  // creates.
  ConnectSettings();
}

void MainWindow::BuildSettingsTab() {
  Ui& u = *ui_;
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheet1"));
  auto* grid = new QGridLayout(page);

  auto* dienst = new TitledGroupBox(QStringLiteral("Vigilantix Dienst"), page);
  dienst->setObjectName(QStringLiteral("GroupBoxDienst"));
  auto* dl = new QHBoxLayout(dienst);
  dl->addWidget(Label(QStringLiteral("Status: "), QStringLiteral("LabelStatus"), dienst));
  // Starts empty; RefreshServiceStatus sets its text and colour.
  u.service_state = Label(QString(), QStringLiteral("LabelDienstStatus"), dienst);
  QFont bold = u.service_state->font();
  bold.setBold(true);
  u.service_state->setFont(bold);
  dl->addWidget(u.service_state, 1);
  // Captions are set by RefreshServiceStatus from the service state; ServiceButton passes the
  // current caption on to the action it runs.
  u.install = Button(QString(), QStringLiteral("ButtonDienstInstallieren"), dienst);
  u.start = Button(QString(), QStringLiteral("ButtonDienstStarten"), dienst);
  dl->addWidget(u.install);
  dl->addWidget(u.start);
  grid->addWidget(dienst, 0, 0, 1, 2);

  auto* syslog = new TitledGroupBox(QStringLiteral("SYSLOG Server"), page);
  syslog->setObjectName(QStringLiteral("GroupBoxSyslog"));
  auto* sl = new QGridLayout(syslog);
  u.syslog_aktiv = CheckBox(QStringLiteral("aktiv"), QStringLiteral("CheckBoxSyslog"), syslog);
  sl->addWidget(u.syslog_aktiv, 0, 0, 1, 3);
  sl->addWidget(Label(QStringLiteral("Pfad"), QStringLiteral("LabelSyslogPfad"), syslog), 1, 0);
  u.syslog_dir = LineEdit(QStringLiteral("EditSyslogDir"), syslog);
  sl->addWidget(u.syslog_dir, 1, 1);
  u.syslog_pick = Button(QStringLiteral("..."), QStringLiteral("ButtonSyslogDir"), syslog);
  u.syslog_pick->setFixedWidth(32);
  sl->addWidget(u.syslog_pick, 1, 2);
  grid->addWidget(syslog, 1, 0);

  auto* http = new TitledGroupBox(
      QStringLiteral("HTTP Server (auch erforderlich für App-Schnittstelle)"), page);
  http->setObjectName(QStringLiteral("GroupBoxHttp"));
  auto* hl = new QGridLayout(http);
  u.http_aktiv = CheckBox(QStringLiteral("aktiv"), QStringLiteral("CheckBoxHttp"), http);
  hl->addWidget(u.http_aktiv, 0, 0, 1, 2);
  hl->addWidget(Label(QStringLiteral("Port"), QStringLiteral("LabelHttpPort"), http), 1, 0);
  u.http_port = LineEdit(QStringLiteral("EditHttpPort"), http);
  u.http_port->setMaximumWidth(90);
  hl->addWidget(u.http_port, 1, 1, Qt::AlignLeft);
  hl->addWidget(Label(QStringLiteral("HTTP-URL"), QStringLiteral("LabelHttpUrl"), http), 2, 0);
  u.http_url = LineEdit(QStringLiteral("EditHttpUrl"), http);
  hl->addWidget(u.http_url, 2, 1);
  grid->addWidget(http, 1, 1);

  auto* log = new TitledGroupBox(QStringLiteral("Standardlogfile"), page);
  log->setObjectName(QStringLiteral("GroupBoxLogfile"));
  auto* ll = new QGridLayout(log);
  ll->addWidget(Label(QStringLiteral("Pfad"), QStringLiteral("LabelLogPfad"), log), 0, 0);
  u.main_log = LineEdit(QStringLiteral("EditMainLogFile"), log);
  ll->addWidget(u.main_log, 0, 1);
  u.main_log_pick = Button(QStringLiteral("..."), QStringLiteral("ButtonMainLogFile"), log);
  u.main_log_pick->setFixedWidth(32);
  ll->addWidget(u.main_log_pick, 0, 2);
  u.debug_log = CheckBox(QStringLiteral("Debug Loglevel aktivieren"),
                         QStringLiteral("CheckBoxDebugLog"), log);
  ll->addWidget(u.debug_log, 1, 0, 1, 3);
  grid->addWidget(log, 2, 0);

  auto* allg = new TitledGroupBox(QStringLiteral("Allgemein"), page);
  allg->setObjectName(QStringLiteral("GroupBoxAllgemein"));
  auto* al = new QFormLayout(allg);
  u.mail_nach = LineEdit(QStringLiteral("EditMailNachStandard"), allg);
  al->addRow(Label(QStringLiteral("Standard Mail Adresse \"AN\""),
                   QStringLiteral("LabelMailNachStandard"), allg),
             u.mail_nach);
  u.standort = LineEdit(QStringLiteral("EditStandortname"), allg);
  al->addRow(Label(QStringLiteral("Standortname"), QStringLiteral("LabelStandortname"), allg),
             u.standort);
  u.intervall = LineEdit(QStringLiteral("EditIntervall"), allg);
  u.intervall->setMaximumWidth(90);
  al->addRow(
      Label(QStringLiteral("Prüfintervall in Minuten"), QStringLiteral("LabelIntervall"), allg),
      u.intervall);
  grid->addWidget(allg, 2, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  u.settings_reload =
      Button(QStringLiteral("neu einlesen"), QStringLiteral("ButtonEinstellungenNeu"), page);
  u.settings_save = Button(QStringLiteral("Haupteinstellungen Übernehmen"),
                           QStringLiteral("ButtonEinstellungenUebernehmen"), page);
  buttons->addWidget(u.settings_reload);
  buttons->addWidget(u.settings_save);
  grid->addLayout(buttons, 3, 0, 1, 2);
  // The empty row below the buttons takes the spare height, keeping the groups at the top.
  grid->setRowStretch(4, 1);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  u.pages->addTab(page, QStringLiteral("Haupteinstellungen"));
}

// Wires the settings controls and the save and reload buttons of every area; each save and reload
// names its file area together with the display area to refresh.
void MainWindow::ConnectSettings() {
  Ui& u = *ui_;
  // toggled only fires on a change, so RefreshSettings also sets these enabled states itself.
  connect(u.syslog_aktiv, &QCheckBox::toggled, this, [this](bool on) {
    ui_->syslog_dir->setEnabled(on);
    ui_->syslog_pick->setEnabled(on);
  });
  connect(u.http_aktiv, &QCheckBox::toggled, this, [this](bool on) {
    ui_->http_port->setEnabled(on);
    ui_->http_url->setEnabled(on);
  });
  connect(u.syslog_pick, &QPushButton::clicked, this, &MainWindow::PickSyslogFolder);
  // Both service buttons share ServiceButton; the flag tells which button's caption and action to
  // use.
  connect(u.install, &QPushButton::clicked, this, [this] { ServiceButton(true); });
  connect(u.start, &QPushButton::clicked, this, [this] { ServiceButton(false); });
  connect(u.settings_save, &QPushButton::clicked, this,
          [this] { SaveArea(KonfigBereich::kEinstellungen, Anzeige::kEinstellungen); });
  connect(u.settings_reload, &QPushButton::clicked, this,
          [this] { ReloadArea(KonfigBereich::kEinstellungen, Anzeige::kEinstellungen); });
  connect(u.mail.save, &QPushButton::clicked, this,
          [this] { SaveArea(KonfigBereich::kMailServer, Anzeige::kMailServer); });
  connect(u.mail.reload, &QPushButton::clicked, this,
          [this] { ReloadArea(KonfigBereich::kMailServer, Anzeige::kMailServer); });
  ConnectListEditing();
  connect(u.events.save, &QPushButton::clicked, this,
          [this] { SaveArea(KonfigBereich::kEvents, Anzeige::kEvents); });
  connect(u.events.reload, &QPushButton::clicked, this,
          [this] { ReloadArea(KonfigBereich::kEvents, Anzeige::kEvents); });
  // Users are saved through SaveBenutzerArea, which checks the list before writing; their reload
  // goes straight to ReloadArea.
  connect(u.benutzer.save, &QPushButton::clicked, this, &MainWindow::SaveBenutzerArea);
  connect(u.benutzer.reload, &QPushButton::clicked, this,
          [this] { ReloadArea(KonfigBereich::kBenutzer, Anzeige::kBenutzer); });
}

void MainWindow::BuildUpdateTab() {
  Ui& u = *ui_;
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheet5"));
  auto* grid = new QGridLayout(page);
  grid->addWidget(
      Label(QStringLiteral("Pultaris Version:"), QStringLiteral("LabelClientVersionCaption"), page),
      0, 0);
  u.client_version = Label(QString(), QStringLiteral("LabelClientVersion"), page);
  grid->addWidget(u.client_version, 0, 1);
  u.server_version_caption = Label(QStringLiteral("Vigilantix Server Version:"),
                                   QStringLiteral("LabelServerVersionCaption"), page);
  // eventFilter refreshes the version display on a double click on this caption.
  u.server_version_caption->installEventFilter(this);
  grid->addWidget(u.server_version_caption, 1, 0);
  u.server_version = Label(QString(), QStringLiteral("LabelServerVersion"), page);
  grid->addWidget(u.server_version, 1, 1);
  grid->addWidget(Label(QStringLiteral("Historie:"), QStringLiteral("LabelHistorie"), page), 2, 0);
  u.history = new QPlainTextEdit(page);
  u.history->setObjectName(QStringLiteral("MemoHistorie"));
  u.history->setReadOnly(true);
  grid->addWidget(u.history, 3, 0, 1, 3);
  auto* buttons = new QHBoxLayout;
  u.update_check =
      Button(QStringLiteral("Online auf Updates prüfen"), QStringLiteral("Button21"), page);
  u.update_history =
      Button(QStringLiteral("Online Historie aktualisieren"), QStringLiteral("Button22"), page);
  buttons->addWidget(u.update_check);
  buttons->addWidget(u.update_history);
  buttons->addStretch(1);
  grid->addLayout(buttons, 4, 0, 1, 3);
  grid->setColumnStretch(2, 1);
  grid->setRowStretch(3, 1);
  u.pages->addTab(page, QStringLiteral("Update"));
  connect(u.update_check, &QPushButton::clicked, this,
          [this] { Quietly([this] { OnlineUpdate(ctx_, this, ui_->update_run); }); });
  connect(u.update_history, &QPushButton::clicked, this,
          [this] { Quietly([this] { RefreshHistoryOnline(ctx_, ui_->history); }); });
}

void MainWindow::BuildAboutTab() {
  Ui& u = *ui_;
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheet6"));
  auto* v = new QVBoxLayout(page);
  auto* head = new QHBoxLayout;
  QLabel* product = Label(QStringLiteral("Vigilantix"), QStringLiteral("LabelProdukt"), page);
  QFont big = product->font();
  big.setPointSize(28);
  big.setBold(true);
  product->setFont(big);
  head->addWidget(product);
  u.about_version = Label(QString(), QStringLiteral("LabelAboutVersion"), page);
  head->addWidget(u.about_version, 0, Qt::AlignBottom);
  head->addStretch(1);
  v->addLayout(head);

  v->addWidget(Label(QStringLiteral("Ostralis Systemtechnik GmbH"),
                     QStringLiteral("LabelHersteller"), page));
  v->addWidget(Label(QStringLiteral("Am Leuchtfeuer 7, 26548 Norderney"),
                     QStringLiteral("LabelAnschrift"), page));
  const QString mail = QStringLiteral("support@ostralis.example");
  const QString web = QStringLiteral("https://www.ostralis.example");
  auto* mail_link = new LinkLabel(mail, QStringLiteral("LabelSupportMail"), page);
  auto* web_link = new LinkLabel(web, QStringLiteral("LabelWebseite"), page);
  v->addWidget(mail_link);
  v->addWidget(web_link);
  v->addSpacing(12);
  auto* agb = new LinkLabel(QStringLiteral("AGBs"), QStringLiteral("LabelAGB"), page);
  auto* lic =
      new LinkLabel(QStringLiteral("Lizenzbestimmungen"), QStringLiteral("LabelLizenz"), page);
  auto* pdf = new LinkLabel(QStringLiteral("PDF-Hilfe"), QStringLiteral("LabelPdfHilfe"), page);
  auto* links = new QHBoxLayout;
  links->addWidget(agb);
  links->addSpacing(16);
  links->addWidget(lic);
  links->addSpacing(16);
  links->addWidget(pdf);
  links->addStretch(1);
  v->addLayout(links);
  v->addSpacing(12);
  auto* style_row = new QHBoxLayout;
  style_row->addWidget(
      Label(QStringLiteral("Darstellung"), QStringLiteral("LabelDarstellung"), page));
  u.styles = new QComboBox(page);
  u.styles->setObjectName(QStringLiteral("ComboBoxStyle"));
  u.styles->setMinimumWidth(220);
  style_row->addWidget(u.styles);
  style_row->addStretch(1);
  v->addLayout(style_row);
  v->addStretch(1);
  u.pages->addTab(page, QStringLiteral("Über"));
  // One text window serves the terms and licence links and is reused by each ShowTextResource
  // call.
  u.text_window = new TextWindow(this);

  // xdg-open looks the mail program up by the scheme's name in small letters.
  connect(mail_link, &LinkLabel::clicked, this,
          [this, mail] { OpenLink(QStringLiteral("mailto:") + mail); });
  connect(web_link, &LinkLabel::clicked, this, [this, web] { OpenLink(web); });
  connect(agb, &LinkLabel::clicked, this, [this] {
    ShowTextResource(QStringLiteral("Allgemeine Geschäftsbedingungen"), QStringLiteral("TEXTAGB"));
  });
  connect(lic, &LinkLabel::clicked, this, [this] {
    ShowTextResource(QStringLiteral("Lizenzvereinbarung"), QStringLiteral("TEXTLIC"));
  });
  connect(pdf, &LinkLabel::clicked, this, [this] { Quietly([this] { ShowHelp(); }); });
  // activated fires only on the user's choice, not when the constructor selects the stored style.
  connect(u.styles, &QComboBox::activated, this, &MainWindow::StyleChosen);
}

// --- Files and memory --------------------------------------------------------------------

void MainWindow::ClientReadKonfig(KonfigBereich bereich) {
  // Errors are dropped; the area keeps whatever the read left in ctx_.konfig.
  Quietly([&] { vx::ClientReadKonfig(ToNativePath(ctx_.base_dir), bereich, ctx_.konfig); });
}

void MainWindow::ClientWriteKonfig(KonfigBereich bereich) {
  Quietly([&] {
    if (bereich == KonfigBereich::kAlles || bereich == KonfigBereich::kEinstellungen) {
      // Only the main settings come from the controls; the other areas are written from
      // ctx_.konfig as it stands, and the write's result is ignored.
      ControlsToKonfig();
    }
    (void)vx::ClientWriteKonfig(ToNativePath(ctx_.base_dir), bereich, ctx_.konfig);
  });
}

// Copies the settings controls into ctx_.konfig; text fields go through ToAnsi.
void MainWindow::ControlsToKonfig() {
  const Ui& u = *ui_;
  TClientKonfig& k = ctx_.konfig;
  k.SyslogAktiv = u.syslog_aktiv->isChecked();
  k.SyslogLogDir = ToAnsi(u.syslog_dir->text());
  k.HTTPAktiv = u.http_aktiv->isChecked();
  // Text that is no number saves as port 0, which reads back with the server off.
  bool ok = false;
  // Example: " 8080 " reads as 8080; an empty box or "80a" saves 0.
  const qlonglong port = u.http_port->text().trimmed().toLongLong(&ok);
  k.HTTPPort = static_cast<uint16_t>(ok ? port : 0);
  k.HTTPUrl = ToAnsi(u.http_url->text());
  k.MainLogFile = ToAnsi(u.main_log->text());
  k.DebugLog = u.debug_log->isChecked();
  k.MailNachStandard = ToAnsi(u.mail_nach->text());
  k.Standortname = ToAnsi(u.standort->text());
  const qlonglong minuten = u.intervall->text().trimmed().toLongLong(&ok);
  // A missing or invalid number gives 1, and a number is held to 1..9999: "0" saves 1, "12000"
  // saves 9999.
  k.Intervall_Minuten = ok ? static_cast<int32_t>(std::clamp<qlonglong>(minuten, 1, 9999)) : 1;
}

void MainWindow::RefreshAnzeige(Anzeige bereich) {
  Quietly([&] {
    // The whole refresh runs in one Quietly, so an exception in one area skips the areas after it.
    const bool all = bereich == Anzeige::kAlles;
    if (all || bereich == Anzeige::kEinstellungen) RefreshSettings();
    if (all || bereich == Anzeige::kMailServer) RefreshMailServerList();
    if (all || bereich == Anzeige::kEvents) RefreshEventList();
    if (all || bereich == Anzeige::kBenutzer) RefreshBenutzerList();
    if (all || bereich == Anzeige::kUpdate) RefreshUpdate();
  });
}

void MainWindow::RefreshSettings() {
  // Refreshing the settings always includes the service status.
  RefreshServiceStatus();
  Ui& u = *ui_;
  const TClientKonfig& k = ctx_.konfig;
  u.syslog_aktiv->setChecked(k.SyslogAktiv);
  u.syslog_dir->setText(FromAnsi(k.SyslogLogDir));
  u.http_aktiv->setChecked(k.HTTPAktiv);
  u.http_port->setText(QString::number(k.HTTPPort));
  u.http_url->setText(FromAnsi(k.HTTPUrl));
  u.main_log->setText(FromAnsi(k.MainLogFile));
  // Paths and links are read from their start; the cursor after setText would show the end.
  for (QLineEdit* e : {u.syslog_dir, u.http_url, u.main_log}) e->setCursorPosition(0);
  u.debug_log->setChecked(k.DebugLog);
  u.mail_nach->setText(FromAnsi(k.MailNachStandard));
  u.standort->setText(FromAnsi(k.Standortname));
  // Clamped as when saving, so a stored 0 shows as 1.
  u.intervall->setText(QString::number(std::clamp<int32_t>(k.Intervall_Minuten, 1, 9999)));
  // Set directly because setChecked with an unchanged state emits no toggled.
  u.syslog_dir->setEnabled(k.SyslogAktiv);
  u.syslog_pick->setEnabled(k.SyslogAktiv);
  u.http_port->setEnabled(k.HTTPAktiv);
  u.http_url->setEnabled(k.HTTPAktiv);
}

void MainWindow::SetUpdateRun(const UpdateRun& run) {
  ui_->update_run = run;
}

void MainWindow::RefreshUpdate() {
  Ui& u = *ui_;
  // Shown as written here; the about tab shows the same value in capitals.
  u.client_version->setText(QString::fromLatin1(kClientVersion));
  HandoffOptions options;
  options.program_dir = ToNativePath(ctx_.base_dir);
  // The service side's version as GetServerVersion reports it for the program folder.
  u.server_version->setText(FromAnsi(GetServerVersion(options)));
  QFile history(ctx_.base_dir + kHistoryFile);
  // A local history file wins over the built-in TEXTHIS text; its CR LF breaks become LF for the
  // field.
  if (history.exists() && history.open(QIODevice::ReadOnly)) {
    const QByteArray bytes = history.readAll();
    QString text = FromAnsi(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    u.history->setPlainText(text);
  } else {
    u.history->setPlainText(ResourceText(QStringLiteral("TEXTHIS")));
  }
}

void MainWindow::SaveArea(KonfigBereich bereich, Anzeige anzeige) {
  Quietly([&] {
    // Written, then read back, so the controls show what the file now holds; both calls drop their
    // own errors, so a failed write is still followed by the read.
    ClientWriteKonfig(bereich);
    ClientReadKonfig(bereich);
    RefreshAnzeige(anzeige);
    AskServiceRestart();
  });
}

void MainWindow::ReloadArea(KonfigBereich bereich, Anzeige anzeige) {
  Quietly([&] {
    // The area is read from its file into ctx_.konfig and its controls refreshed, so unsaved edits
    // in those controls are overwritten.
    ClientReadKonfig(bereich);
    RefreshAnzeige(anzeige);
  });
}

void MainWindow::SaveBenutzerArea() {
  // Nothing is written while ctx_.konfig.Benutzer has no user that HasActiveClientUser accepts;
  // the message tells why.
  if (!HasActiveClientUser(ctx_.konfig.Benutzer)) {
    Messages::Show(this, FromAnsi(kKeinClientBenutzerMeldung));
    return;
  }
  SaveArea(KonfigBereich::kBenutzer, Anzeige::kBenutzer);
}

// --- Service -----------------------------------------------------------------------------

void MainWindow::AskServiceRestart() {
  const QString name = QString::fromLatin1(kServiceName);
  // A restart is offered only while the service runs; when it does not run, or the answer is no,
  // only the reminder is shown.
  if (IsServiceRunning(name) &&
      Messages::AskJaNein(this, QStringLiteral("Zur Aktivierung der neuen Einstellungen muss der "
                                               "Dienst neu gestartet werden!\r\nSoll das jetzt "
                                               "durchgeführt werden?"))) {
    const bool ok = ServiceControl(QString(), name, QStringLiteral("restart"));
    // The outcome of the restart is reported either way, and the reminder below is skipped.
    Messages::Show(this, ok ? QStringLiteral("Dienst wurde neu gestartet...")
                            : QStringLiteral("Fehler beim Neustart des Dienstes..."));
    return;
  }
  Messages::Show(this,
                 QStringLiteral("Zur Übernahme der Daten muss der Dienst neu gestartet werden!"));
}

void MainWindow::RefreshServiceStatus() {
  Quietly([this] {
    Ui& u = *ui_;
    const QString name = QString::fromLatin1(kServiceName);
    const bool installed = IsServiceInstalled(name);
    // Whether it runs is only asked when it is installed.
    const bool running = installed && IsServiceRunning(name);
    QString state = QStringLiteral("nicht installiert");
    // Not installed keeps the style's own text colour, so it stays legible on dark styles.
    QString colour;
    if (installed) {
      state = running ? QStringLiteral("gestartet") : QStringLiteral("nicht gestartet");
      // Green and red, a shade lighter on the dark styles.
      const bool dark = palette().color(QPalette::Window).lightness() < 128;
      const char* green = dark ? "#40d040" : "#008000";
      const char* red = dark ? "#ff6060" : "#e00000";
      // Installed gets green when running and red when stopped; not installed leaves the sheet
      // empty.
      colour = QStringLiteral("color: %1;").arg(QLatin1String(running ? green : red));
    }
    const QString install_caption =
        installed ? QStringLiteral("Dienst deinstallieren") : QStringLiteral("Dienst installieren");
    const QString start_caption =
        running ? QStringLiteral("Dienst beenden") : QStringLiteral("Dienst starten");
    // The install button is usable only while the service program file exists in base_dir.
    const bool exe = QFile::exists(ctx_.base_dir + kServiceProgram);
    // The timer calls this every second: only what changed is touched, so nothing flickers.
    if (u.service_state->text() != state) u.service_state->setText(state);
    if (u.service_state->styleSheet() != colour) u.service_state->setStyleSheet(colour);
    if (u.install->text() != install_caption) u.install->setText(install_caption);
    if (u.start->text() != start_caption) u.start->setText(start_caption);
    // isVisibleTo asks for the button's own visibility whether or not the window is shown.
    if (u.start->isVisibleTo(this) != installed) u.start->setVisible(installed);
    if (u.install->isEnabled() != exe) u.install->setEnabled(exe);
  });
}

void MainWindow::ServiceButton(bool install_button) {
  // Stopped so the one-second refresh cannot rewrite the captions while the action runs.
  ui_->timer->stop();
  Quietly([&] {
    if (install_button) {
      RunInstallButton(this, ui_->install->text(), ctx_.base_dir);
    } else {
      RunStartButton(this, ui_->start->text());
    }
  });
  RefreshServiceStatus();
  // Restarted only while shown; otherwise showEvent starts it.
  if (isVisible()) ui_->timer->start();
}

void MainWindow::PickSyslogFolder() {
  Quietly([this] {
    QLineEdit* box = ui_->syslog_dir;
    const QString chosen =
        Messages::PickFolder(this, QStringLiteral("Ordner auswählen"), box->text());
    // A chosen folder gets a trailing "/", and any other non-empty text is given one too:
    // "/var/log" becomes "/var/log/", while an empty box stays empty.
    if (!chosen.isEmpty()) box->setText(chosen + QLatin1Char('/'));
    if (!box->text().isEmpty() && !box->text().endsWith(QLatin1Char('/'))) {
      box->setText(box->text() + QLatin1Char('/'));
    }
  });
}

// --- Help, links, style ------------------------------------------------------------------

namespace {

// A viewer is registered when the desktop names a default application for PDF files.
bool HasPdfViewer() {
  // Waits up to 5 s for xdg-mime to start and 10 s for it to finish, killing it on the second
  // timeout; only a normal exit with code 0 and a non-empty answer counts.
  QProcess query;
  query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                           QStringLiteral("application/pdf")});
  if (!query.waitForStarted(5000)) return false;
  if (!query.waitForFinished(10000)) {
    query.kill();
    query.waitForFinished(1000);
    return false;
  }
  return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
         !query.readAllStandardOutput().trimmed().isEmpty();
}

}  // namespace

void MainWindow::ShowHelp() {
  const QString path = ctx_.base_dir + kHelpFile;
  // The file is checked first, then a viewer; only when both exist is the file handed to xdg-open.
  if (!QFile::exists(path)) {
    Messages::Show(this, QStringLiteral("Hilfedatei ist nicht vorhanden."));
  } else if (!HasPdfViewer()) {
    Messages::Show(this, QStringLiteral("Es ist kein Acrobat-Reader installiert."));
  } else {
    OpenLink(path);
  }
}

void MainWindow::OpenLink(const QString& target) {
  // Started detached and not waited for; a failure to start is not reported.
  Quietly([&] { QProcess::startDetached(QStringLiteral("xdg-open"), {target}); });
}

void MainWindow::ShowTextResource(const QString& caption, const QString& resource) {
  Quietly([&] { ui_->text_window->Open(caption, ResourceText(resource)); });
}

void MainWindow::StyleChosen(int index) {
  Quietly([&] {
    const QString name = ui_->styles->itemText(index);
    // Without a QApplication no style can be applied, and nothing changes.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr) return;
    // Hiding a modal window would end it, so every control is redrawn in place instead.
    const bool applied = ApplyStyle(*app, name);
    // A style that ApplyStyle refuses is recorded as kSystemStyle, the name Beenden later saves.
    ctx_.style_name = applied ? name : QString::fromLatin1(kSystemStyle);
    for (LinkLabel* link : findChildren<LinkLabel*>()) link->FollowLook();
    for (QWidget* w : findChildren<QWidget*>()) w->update();
    // Runs the current tab's refresh again, so colours taken from the palette, such as the service
    // status, follow the new look.
    TabChanged(ui_->pages->currentIndex());
    update();
  });
}

// --- Tabs, timer, closing ----------------------------------------------------------------

void MainWindow::TabChanged(int index) {
  Quietly([&] {
    // Switching tabs refreshes that tab's data: 0 the service status, 1 the mail server list, 4
    // the versions and history.
    if (index == 0) RefreshServiceStatus();
    if (index == 1) RefreshAnzeige(Anzeige::kMailServer);
    if (index == 4) RefreshAnzeige(Anzeige::kUpdate);
  });
  // Then the timer step runs at once, so the minus button matches the new tab's selection without
  // waiting a second.
  TimerStep();
}

// Runs every second while shown, after each tab change, and after clicks or keys in the lists.
void MainWindow::TimerStep() {
  Quietly([this] {
    Ui& u = *ui_;
    const int tab = u.pages->currentIndex();
    if (tab == 0) {
      RefreshServiceStatus();
      return;
    }
    // Tabs 1 to 3 are lists; any other tab has no minus button to update.
    const ListTab* list = tab == 1   ? &u.mail
                          : tab == 2 ? &u.events
                          : tab == 3 ? &u.benutzer
                                     : nullptr;
    if (list == nullptr) return;
    const bool selected = list->view->selectionModel()->hasSelection();
    // The minus button is visible exactly while the current list has a selection.
    if (list->minus->isVisibleTo(this) != selected) list->minus->setVisible(selected);
  });
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_->server_version_caption && event->type() == QEvent::MouseButtonDblClick) {
    RefreshAnzeige(Anzeige::kUpdate);
    // Consumed, so the caption itself sees no double click.
    return true;
  }
  const bool list_release =
      event->type() == QEvent::MouseButtonRelease &&
      (watched == ui_->mail.view->viewport() || watched == ui_->events.view->viewport() ||
       watched == ui_->benutzer.view->viewport());
  const bool key_release = event->type() == QEvent::KeyRelease && watched == ui_->events.view;
  // Queued with a zero delay, so the step runs after the view has handled the event and updated
  // its selection.
  if (list_release || key_release) QTimer::singleShot(0, this, &MainWindow::TimerStep);
  // An italic search box still shows its placeholder: the first focus clears it and sets upright
  // type, so the search starts empty.
  if (watched == ui_->search && event->type() == QEvent::FocusIn && ui_->search->font().italic()) {
    QFont upright = ui_->search->font();
    upright.setItalic(false);
    ui_->search->setFont(upright);
    ui_->search->clear();
  }
  return QDialog::eventFilter(watched, event);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  // The main window is no dialog to cancel: Escape does not end the program.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  // Enter presses the focused button, as Space does. No button is the window's default, so
  // Enter in a text box still does nothing.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    // Reached for Enter or keypad Enter with no other modifier, so Shift+Enter passes on; only an
    // enabled, visible push button holding the focus is clicked, and anything else falls through
    // to QDialog.
    auto* button = qobject_cast<QPushButton*>(focusWidget());
    if (button != nullptr && button->isEnabled() && button->isVisible()) {
      event->accept();
      button->click();
      return;
    }
  }
  QDialog::keyPressEvent(event);
}

void MainWindow::showEvent(QShowEvent* event) {
  // Reset so the window can quit again after it is shown anew.
  ending_ = false;
  QDialog::showEvent(event);
  // Pairs with the stop in hideEvent.
  ui_->timer->start();
}

void MainWindow::hideEvent(QHideEvent* event) {
  ui_->timer->stop();
  QDialog::hideEvent(event);
}

void MainWindow::reject() {
  Beenden();
}

void MainWindow::Beenden() {
  // Guards against a second run while one is under way or after it has ended.
  if (ending_) return;
  ending_ = true;
  // The timer is stopped first so no refresh runs while the window closes.
  ui_->timer->stop();
  Quietly([this] {
    // The chosen style is saved before anything ends; a failed write is dropped.
    WriteKonfigValue(ctx_, QStringLiteral("Style"), QStringLiteral("Name"), ctx_.style_name);
  });
  // Listeners hear of the end before the dialog closes and the event loop is asked to stop.
  emit programEnding();
  done(QDialog::Accepted);
  // Ends the application's event loops; does nothing when none runs (as in tests).
  QCoreApplication::exit(0);
}

}  // namespace vx::client
