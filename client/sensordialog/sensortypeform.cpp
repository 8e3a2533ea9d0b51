/*
 * Shows the sensor catalogue as a modal list in catalogue order, so list row i and
 * SensorListe()[i] describe the same type. ShowBeschreibung and SelectedBefehl both index the
 * catalogue by the current row. Choose preselects a row through FindSensor, shows that row's
 * description, runs the dialog and returns the selected keyword or the empty text.
 * ChooseSensorType wraps Choose and reports only a real change of type.
 */
#include "client/sensordialog/sensortypeform.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/catalogue/sensoren.h"
#include "client/sensordialog/sensortypepicker.h"
#include "client/ui/groupbox.h"
#include "client/ui/windowset.h"

namespace vx::client {

SensorTypeForm::SensorTypeForm(ClientContext& ctx)
    : list_(new QListWidget(this)),
      beschreibung_(new QLabel(this)),
      ok_(new QPushButton(QStringLiteral("OK"), this)),
      abbruch_(new QPushButton(QStringLiteral("Abbruch"), this)) {
  setObjectName(QStringLiteral("TForm6"));
  setWindowTitle(QStringLiteral("Sensortyp auswählen"));
  setModal(true);

  list_->setObjectName(QStringLiteral("ListBox1"));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  // The catalogue is complete before any window exists, so the list is filled once.
  for (const TSensor& s : SensorListe()) list_->addItem(s.Name.isEmpty() ? s.Befehl : s.Name);

  auto* gruppe = new TitledGroupBox(QStringLiteral("Beschreibung"), this);
  gruppe->setObjectName(QStringLiteral("GroupBox1"));
  beschreibung_->setObjectName(QStringLiteral("Label1"));
  beschreibung_->setWordWrap(true);
  beschreibung_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QFont kursiv = beschreibung_->font();
  kursiv.setItalic(true);
  beschreibung_->setFont(kursiv);
  // Room for the longest description, so the window keeps its height while one browses.
  beschreibung_->setMinimumHeight(beschreibung_->fontMetrics().lineSpacing() * 5);
  beschreibung_->setAccessibleName(QStringLiteral("Beschreibung"));
  auto* gruppen_layout = new QVBoxLayout(gruppe);
  gruppen_layout->addWidget(beschreibung_);

  ok_->setObjectName(QStringLiteral("Button1"));
  // OK is the default button, so Enter in the list accepts; Abbruch is kept from becoming the
  // default when it takes focus.
  ok_->setDefault(true);
  abbruch_->setObjectName(QStringLiteral("Button2"));
  abbruch_->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(abbruch_);
  auto* layout = new QVBoxLayout(this);
  // With stretch factor 1, the list takes all extra height when the window is resized.
  layout->addWidget(list_, 1);
  layout->addWidget(gruppe);
  layout->addLayout(buttons);
  resize(420, 360);

  setTabOrder(list_, ok_);
  setTabOrder(ok_, abbruch_);

  connect(list_, &QListWidget::currentRowChanged, this, &SensorTypeForm::ShowBeschreibung);
  // A double click accepts with the clicked row already current.
  connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(abbruch_, &QPushButton::clicked, this, &QDialog::reject);
  InstallHelpKey(this, ctx);
}

void SensorTypeForm::ShowBeschreibung(int row) {
  const std::vector<TSensor>& liste = SensorListe();
  // Row -1 (no selection), or a row past the end of the catalogue, clears the text.
  beschreibung_->setText(row >= 0 && static_cast<size_t>(row) < liste.size()
                             ? liste[static_cast<size_t>(row)].Beschreibung
                             : QString());
}

QString SensorTypeForm::SelectedBefehl() const {
  const int row = list_->currentRow();
  const std::vector<TSensor>& liste = SensorListe();
  // Uses the same bounds as ShowBeschreibung; with no selection the result is the empty text.
  if (row < 0 || static_cast<size_t>(row) >= liste.size()) return {};
  return liste[static_cast<size_t>(row)].Befehl;
}

QString SensorTypeForm::Choose(const QString& befehl) {
  const int row = FindSensor(befehl);
  list_->setCurrentRow(row >= 0 ? row : 0);
  // setCurrentRow reports no change when the row stays the same.
  ShowBeschreibung(list_->currentRow());
  list_->setFocus();
  if (exec() != QDialog::Accepted) return {};
  return SelectedBefehl();
}

bool ChooseSensorType(ClientContext& ctx, QString& befehl) {
  try {
    const QString gewaehlt = Window<SensorTypeForm>(ctx).Choose(befehl);
    // Cancelling, or picking the type already in befehl, leaves befehl unchanged and returns
    // false.
    if (gewaehlt.isEmpty() || gewaehlt == befehl) return false;
    befehl = gewaehlt;
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace vx::client
