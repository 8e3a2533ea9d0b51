/*
 * Builds and runs the modal sensor parameter dialog. EditSensor turns the event into SensorWerte,
 * LayOut shows them as four parameter rows whose kind chooses a text field, a list or a "..."
 * button, and Werte reads the widgets back into SensorWerte. Event name, command and mail texts
 * live in members between LayOut and Werte rather than in widgets. Changing the sensor type,
 * choosing a service or port, editing mail texts and the test all work on these working values;
 * the event itself is written only when the dialog is accepted. Each handler runs through Guarded.
 */
#include "client/sensordialog/sensorform.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <string>

#include "client/common/ansi.h"
#include "client/mailtexts/mailtexteditor.h"
#include "client/relaishub/relaishub.h"
#include "client/sensordialog/sensordialog.h"
#include "client/sensordialog/sensortypepicker.h"
#include "client/servicecontrol/servicecontrol.h"
#include "client/ui/groupbox.h"
#include "client/ui/messages.h"
#include "client/ui/windowset.h"
#include "shared/handoff.h"
#include "shared/handoff_client.h"

namespace vx::client {

namespace {

using namespace Qt::StringLiterals;

QPushButton* Knopf(const QString& text, const char* name, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  // Enter in a field must not fire whichever button happens to have the focus last.
  b->setAutoDefault(false);
  return b;
}

// A "..." beside a field, as narrow as the main window's.
QPushButton* WahlKnopf(const char* name, QWidget* parent) {
  QPushButton* b = Knopf(u"..."_s, name, parent);
  b->setFixedWidth(32);
  return b;
}

// A handler that throws must not unwind through Qt's event loop; the dialog stays as it was.
template <class F>
void Guarded(F&& f) {
  try {
    f();
  } catch (...) {
  }
}

// The test blocks the window until the service program answers; the cursor says so.
class WarteCursor {
 public:
  WarteCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WarteCursor() { QApplication::restoreOverrideCursor(); }
  WarteCursor(const WarteCursor&) = delete;
  WarteCursor& operator=(const WarteCursor&) = delete;
};

}  // namespace

// Builds every widget once; which rows and controls are visible, and what they hold, is decided
// afterwards by LayOut. The validator allows digits only, the empty text included, and is shared
// by all number rows.
SensorForm::SensorForm(ClientContext& ctx)
    : ctx_(ctx),
      sensorart_(new QLineEdit(this)),
      sensorart_wahl_(WahlKnopf("Button19", this)),
      invertiert_(new QCheckBox(u"invertiert"_s, this)),
      pruefzeitpunkt_(new QCheckBox(u"Prüfzeitpunkt"_s, this)),
      pruefzeit_(new QTimeEdit(this)),
      aendern_(Knopf(u"Ändern"_s, "Button3", this)),
      test_(Knopf(u"Test"_s, "Button4", this)),
      uebernehmen_(Knopf(u"Übernehmen"_s, "Button2", this)),
      abbruch_(Knopf(u"Abbruch"_s, "Button1", this)),
      ziffern_(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), this)) {
  setObjectName(u"TForm5"_s);
  setModal(true);

  auto* sensorart_label = new QLabel(u"Sensorart"_s, this);
  sensorart_label->setObjectName(u"Label1"_s);
  sensorart_label->setBuddy(sensorart_);
  sensorart_->setObjectName(u"Edit1"_s);
  sensorart_->setEnabled(false);
  sensorart_wahl_->setToolTip(u"Sensortyp auswählen"_s);
  sensorart_wahl_->setAccessibleName(u"Sensortyp auswählen"_s);
  auto* kopf = new QHBoxLayout;
  kopf->addWidget(sensorart_label);
  kopf->addWidget(sensorart_, 1);
  kopf->addWidget(sensorart_wahl_);

  auto* einstellungen = new TitledGroupBox(u"Einstellungen"_s, this);
  einstellungen->setObjectName(u"GroupBox1"_s);
  auto* raster = new QGridLayout(einstellungen);
  raster->setColumnStretch(1, 1);
  ziffern_->setObjectName(u"Ziffern"_s);
  // Each row gets a label, a field, a list and a "..." button. Field and list share one grid cell,
  // and LayOut shows at most one of them. The buttons are named Button5 to Button8, and a click
  // passes the row number counted from 1.
  for (int z = 0; z < 4; ++z) {
    const QString nr = QString::number(z + 1);
    Zeile& zeile = zeilen_[static_cast<size_t>(z)];
    zeile.label = new QLabel(einstellungen);
    zeile.label->setObjectName(u"LabelParam"_s + nr);
    zeile.edit = new QLineEdit(einstellungen);
    zeile.edit->setObjectName(u"EditParam"_s + nr);
    zeile.combo = new QComboBox(einstellungen);
    zeile.combo->setObjectName(u"ComboBoxParam"_s + nr);
    zeile.combo->setMaxVisibleItems(16);
    zeile.wahl = WahlKnopf(qPrintable(u"Button"_s + QString::number(z + 5)), einstellungen);
    raster->addWidget(zeile.label, z, 0);
    raster->addWidget(zeile.edit, z, 1);
    raster->addWidget(zeile.combo, z, 1);
    raster->addWidget(zeile.wahl, z, 2);
    connect(zeile.wahl, &QPushButton::clicked, this,
            [this, z] { Guarded([&] { ParameterWaehlen(z + 1); }); });
  }
  invertiert_->setObjectName(u"CheckBox1"_s);
  pruefzeitpunkt_->setObjectName(u"CheckBox2"_s);
  pruefzeit_->setObjectName(u"DateTimePicker1"_s);
  pruefzeit_->setDisplayFormat(u"HH:mm:ss"_s);
  pruefzeit_->setAccessibleName(u"Prüfzeitpunkt"_s);
  raster->addWidget(invertiert_, 4, 0, 1, 3);
  raster->addWidget(pruefzeitpunkt_, 5, 0);
  raster->addWidget(pruefzeit_, 5, 1, Qt::AlignLeft);

  auto* mailtexte = new TitledGroupBox(u"Mailtexte"_s, this);
  mailtexte->setObjectName(u"GroupBox2"_s);
  auto* mail_layout = new QHBoxLayout(mailtexte);
  mail_layout->addWidget(aendern_);
  mail_layout->addStretch();
  auto* test = new TitledGroupBox(u"Test (mit obrigen Einstellungen)"_s, this);
  test->setObjectName(u"GroupBox3"_s);
  auto* test_layout = new QHBoxLayout(test);
  test_layout->addWidget(test_);
  test_layout->addStretch();
  auto* mitte = new QHBoxLayout;
  mitte->addWidget(mailtexte, 1);
  mitte->addWidget(test, 1);

  uebernehmen_->setDefault(true);
  auto* knoepfe = new QHBoxLayout;
  knoepfe->addStretch();
  knoepfe->addWidget(uebernehmen_);
  knoepfe->addWidget(abbruch_);

  // Nothing gains from more height, so the window takes exactly the rows' height.
  for (QWidget* w :
       std::initializer_list<QWidget*>{sensorart_label, einstellungen, mailtexte, test}) {
    // A fixed vertical policy keeps these parts at their natural height, so the window cannot be
    // made taller than its rows.
    w->setSizePolicy(w->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
  }
  auto* layout = new QVBoxLayout(this);
  // Wider for long commands and paths; the height always follows the rows shown.
  layout->setSizeConstraint(QLayout::SetMinAndMaxSize);
  layout->addLayout(kopf);
  layout->addWidget(einstellungen);
  layout->addLayout(mitte);
  layout->addLayout(knoepfe);
  // Only the starting width is chosen here; the size constraint above keeps the height at what the
  // visible rows need.
  resize(540, height());

  // Chains the tab order from the sensor type button through each row's field, list and button,
  // then the remaining controls. Hidden widgets take no focus, so the order fits every layout.
  QWidget* vorher = sensorart_wahl_;
  auto weiter = [&](QWidget* w) {
    setTabOrder(vorher, w);
    vorher = w;
  };
  for (const Zeile& zeile : zeilen_) {
    weiter(zeile.edit);
    weiter(zeile.combo);
    weiter(zeile.wahl);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{invertiert_, pruefzeitpunkt_, pruefzeit_,
                                                    aendern_, test_, uebernehmen_, abbruch_}) {
    weiter(w);
  }

  // Same wrapper as the row buttons: a member pointer becomes a slot whose exceptions Guarded
  // swallows.
  auto handler = [this](void (SensorForm::*f)()) {
    return [this, f] { Guarded([&] { (this->*f)(); }); };
  };
  connect(sensorart_wahl_, &QPushButton::clicked, this, handler(&SensorForm::SensortypWaehlen));
  connect(pruefzeitpunkt_, &QCheckBox::toggled, this,
          handler(&SensorForm::PruefzeitpunktUmgeschaltet));
  connect(aendern_, &QPushButton::clicked, this, handler(&SensorForm::MailtexteAendern));
  connect(test_, &QPushButton::clicked, this, handler(&SensorForm::Testen));
  connect(uebernehmen_, &QPushButton::clicked, this, handler(&SensorForm::Uebernehmen));
  connect(abbruch_, &QPushButton::clicked, this, &QDialog::reject);
  InstallHelpKey(this, ctx);
}

// Can run again on an open dialog (SensortypWaehlen does), so every row is fully reset: label,
// visibility, validator, text, list entries and button. A kKeine row is hidden completely; a kZahl
// row gets the digit validator; only kDienstWahl and kPortWahl rows show and enable "...".
void SensorForm::LayOut(const SensorWerte& werte) {
  setWindowTitle(u"Event \""_s + werte.name + u'"');
  name_ = werte.name;
  befehl_ = werte.befehl;
  texte_ = werte.texte;
  sensorart_->setText(GetSensorName(befehl_));
  sensorart_->setCursorPosition(0);
  for (size_t z = 0; z < zeilen_.size(); ++z) {
    const ParamZeile& p = werte.zeilen[z];
    Zeile& zeile = zeilen_[z];
    zeile.art = p.art;
    const bool sichtbar = p.art != ParamArt::kKeine;
    const bool liste = p.art == ParamArt::kAuswahl;
    const bool wahl = p.art == ParamArt::kDienstWahl || p.art == ParamArt::kPortWahl;
    zeile.label->setText(p.label);
    zeile.label->setVisible(sichtbar);
    zeile.label->setBuddy(liste ? static_cast<QWidget*>(zeile.combo) : zeile.edit);

    zeile.edit->setVisible(sichtbar && !liste);
    zeile.edit->setValidator(p.art == ParamArt::kZahl ? ziffern_ : nullptr);
    zeile.edit->setText(p.text);
    zeile.edit->setCursorPosition(0);
    // The port and its condition are set only through their own dialog: a typed text could
    // hold a condition the sensor cannot read.
    zeile.edit->setEnabled(p.art != ParamArt::kPortWahl);

    zeile.combo->setVisible(liste);
    // Clearing first keeps entries of an earlier layout out of the list. An index of -1 leaves the
    // list without a selection, which Uebernehmen later looks for.
    zeile.combo->clear();
    zeile.combo->addItems(p.auswahl);
    zeile.combo->setCurrentIndex(p.index);

    zeile.wahl->setVisible(wahl);
    zeile.wahl->setEnabled(wahl);
    const QString wahl_name =
        p.art == ParamArt::kDienstWahl ? u"Dienst auswählen"_s : u"IO-Port einstellen"_s;
    zeile.wahl->setToolTip(wahl ? wahl_name : QString());
    zeile.wahl->setAccessibleName(wahl ? wahl_name : QString());
  }
  invertiert_->setChecked(werte.invertiert);
  {
    // Set both before the picker's visibility follows the box.
    const QSignalBlocker still(pruefzeitpunkt_);
    pruefzeitpunkt_->setChecked(werte.pruefzeit_aktiv);
  }
  pruefzeit_->setTime(werte.pruefzeit);
  // Called directly because the toggled signal was blocked while the box was set, so the picker's
  // visibility still has to follow it.
  PruefzeitpunktUmgeschaltet();
}

// A kKeine row keeps only its kind. A list row returns all its entries and the current index; any
// other row returns its field text, including a disabled port row, whose text was set by
// EditRelaisPort.
SensorWerte SensorForm::Werte() const {
  SensorWerte w;
  w.name = name_;
  w.befehl = befehl_;
  w.texte = texte_;
  for (size_t z = 0; z < zeilen_.size(); ++z) {
    const Zeile& zeile = zeilen_[z];
    ParamZeile& p = w.zeilen[z];
    p.art = zeile.art;
    if (zeile.art == ParamArt::kKeine) continue;
    p.label = zeile.label->text();
    if (zeile.art == ParamArt::kAuswahl) {
      for (int i = 0; i < zeile.combo->count(); ++i) p.auswahl << zeile.combo->itemText(i);
      p.index = zeile.combo->currentIndex();
    } else {
      p.text = zeile.edit->text();
    }
  }
  w.invertiert = invertiert_->isChecked();
  w.pruefzeit_aktiv = pruefzeitpunkt_->isChecked();
  w.pruefzeit = pruefzeit_->time();
  return w;
}

// Uses the same check as the test. On an error the dialog stays open, and focus moves to the first
// list row with no selection, if there is one; other errors leave the focus where it was.
void SensorForm::Uebernehmen() {
  const QString fehler = SensorWerteFehler(Werte());
  if (!fehler.isEmpty()) {
    Messages::Show(this, fehler);
    for (const Zeile& zeile : zeilen_) {
      if (zeile.art == ParamArt::kAuswahl && zeile.combo->currentIndex() < 0) {
        zeile.combo->setFocus();
        break;
      }
    }
    return;
  }
  accept();
}

// Starts the picker from the current command; on cancel nothing changes. Otherwise NeuerSensortyp
// derives new values from the current widgets and the chosen command, and LayOut redraws every
// row.
void SensorForm::SensortypWaehlen() {
  QString befehl = befehl_;
  if (!ChooseSensorType(ctx_, befehl)) return;
  LayOut(NeuerSensortyp(Werte(), befehl));
}

void SensorForm::MailtexteAendern() {
  // The editor replaces the working texts only when it is accepted.
  EditMailTexte(ctx_, befehl_, texte_);
}

// Validates like Uebernehmen, then builds a throwaway event so the dialog's values reach the
// command exactly as they would be stored. Nine parameters are passed: the four params, the invert
// flag as "1" or "0", and four empty strings.
void SensorForm::Testen() {
  const SensorWerte werte = Werte();
  const QString fehler = SensorWerteFehler(werte);
  if (!fehler.isEmpty()) {
    Messages::Show(this, fehler);
    return;
  }
  TEvent probe;
  SensorWerteIns(werte, probe);
  const std::array<std::string, 9> params = {probe.Param1,
                                             probe.Param2,
                                             probe.Param3,
                                             probe.Param4,
                                             probe.invertEvent_1 ? "1" : "0",
                                             "",
                                             "",
                                             "",
                                             ""};
  // The service program of this installation, and the registry it shares with the client.
  HandoffOptions options;
  options.program_dir = ToNativePath(ctx_.base_dir);
  std::string antwort;
  try {
    // The cursor object lives inside the try, so the cursor is restored before the error answer
    // replaces a thrown exception.
    WarteCursor warten;
    antwort = ExecuteCMD(probe.Befehl, params, kSensorTestTimeoutMs, options);
  } catch (...) {
    antwort = std::string(kAnswerUnknownError);
  }
  // TestMeldung turns the raw answer into the message text, and AlsZeilen breaks it into lines for
  // display.
  Messages::Show(this, AlsZeilen(TestMeldung(antwort)));
}

// The row number counts from 1. Only two cases act: row 1 of CheckService, with service and
// computer in rows 1 and 2, and row 2 of CheckRelaisHub, with the remote text in row 1 and the
// port text in row 2. Any other row does nothing, and a cancelled chooser leaves both fields
// unchanged.
void SensorForm::ParameterWaehlen(int zeile) {
  if (zeile == 1 && befehl_ == u"CheckService"_s) {
    QString dienst = zeilen_[0].edit->text();
    QString rechner = zeilen_[1].edit->text();
    if (!SelectService(dienst, rechner)) return;
    zeilen_[0].edit->setText(dienst);
    zeilen_[1].edit->setText(rechner);
  }
  if (zeile == 2 && befehl_ == u"CheckRelaisHub"_s) {
    QString remote = zeilen_[0].edit->text();
    QString port_text = zeilen_[1].edit->text();
    if (!EditRelaisPort(ctx_, remote, port_text)) return;
    zeilen_[0].edit->setText(remote);
    zeilen_[1].edit->setText(port_text);
  }
}

void SensorForm::PruefzeitpunktUmgeschaltet() {
  pruefzeit_->setVisible(pruefzeitpunkt_->isChecked());
}

bool EditSensor(ClientContext& ctx, TEvent& event) {
  try {
    // LayOut fills every row from the event before exec, so values left over from an earlier use
    // of the window are replaced.
    SensorForm& form = Window<SensorForm>(ctx);
    form.LayOut(SensorWerteAus(event));
    if (form.exec() != QDialog::Accepted) return false;
    // Übernehmen accepts only values that can be stored whole; the record changes in one
    // step or not at all.
    TEvent neu = event;
    SensorWerteIns(form.Werte(), neu);
    event = std::move(neu);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace vx::client
