// The window of the sensor type picker (TForm6, "Sensortyp auswählen"); opened through
// ChooseSensorType (sensortypepicker.h).
#pragma once

#include <QDialog>
#include <QString>

#include "client/context/context.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace vx::client {

class SensorTypeForm : public QDialog {  // TForm6
  Q_OBJECT
 public:
  explicit SensorTypeForm(ClientContext& ctx);

  // Selects `befehl` (the first type when the catalogue does not know it) and shows the
  // picker modally; the keyword of the selected type when accepted, else the empty text.
  QString Choose(const QString& befehl);

  // The keyword of the selected entry.
  QString SelectedBefehl() const;

 private:
  void ShowBeschreibung(int row);  // ListBox1Click

  QListWidget* list_;
  QLabel* beschreibung_;
  QPushButton* ok_;
  QPushButton* abbruch_;
};

}  // namespace vx::client
