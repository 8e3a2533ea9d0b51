// The window of the sensor parameter dialog (TForm5); opened through EditSensor
// (sensordialog.h).
#pragma once

#include <QDialog>
#include <QString>
#include <array>

#include "client/context/context.h"
#include "client/sensordialog/sensorparams.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class QValidator;

namespace vx::client {

class SensorForm : public QDialog {  // TForm5
  Q_OBJECT
 public:
  explicit SensorForm(ClientContext& ctx);

  // Lays the dialog out from `werte`; name, keyword and texts become its working state.
  void LayOut(const SensorWerte& werte);
  // What the dialog holds now: the working state and the fields.
  SensorWerte Werte() const;

 private:
  struct Zeile {
    QLabel* label;
    QLineEdit* edit;
    QComboBox* combo;
    QPushButton* wahl;  // "..."
    ParamArt art = ParamArt::kKeine;
  };

  void Uebernehmen();                 // Button2Click
  void SensortypWaehlen();            // Button19Click
  void MailtexteAendern();            // Button3Click
  void Testen();                      // Button4Click
  void ParameterWaehlen(int zeile);   // Button5Click to Button8Click, rows 1 to 4
  void PruefzeitpunktUmgeschaltet();  // CheckBox2Click

  ClientContext& ctx_;
  // The working state; the fields hold the rest.
  QString name_;
  QString befehl_;
  TMailTexte texte_;

  QLineEdit* sensorart_;
  QPushButton* sensorart_wahl_;
  std::array<Zeile, 4> zeilen_;
  QCheckBox* invertiert_;
  QCheckBox* pruefzeitpunkt_;
  QTimeEdit* pruefzeit_;
  QPushButton* aendern_;
  QPushButton* test_;
  QPushButton* uebernehmen_;
  QPushButton* abbruch_;
  QValidator* ziffern_;  // the digits-only rows
};

}  // namespace vx::client
