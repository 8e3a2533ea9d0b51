// The port configuration dialog (TForm23, "RelaisHub Portkonfiguration"); opened through
// EditRelaisPort (relaishub.h).
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include "client/context/context.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vx::client {

class RelaisPortForm : public QDialog {  // TForm23
  Q_OBJECT
 public:
  explicit RelaisPortForm(ClientContext& ctx);

  bool Edit(QString& remote, QString& port_text);

 private:
  void Informationen();     // Button4Click
  void WertZeigen();        // Button3Click
  void Status();            // Button5Click
  void AuswahlGeaendert();  // ComboBox1Change ... ComboBox4Change
  void Uebernehmen();       // Button1Click

  ClientContext& ctx_;
  QLineEdit* host_;
  QLineEdit* kennwort_;
  QPlainTextEdit* information_;
  QPushButton* abfragen_;  // the image button
  QComboBox* geraet_;
  QComboBox* port_;
  QComboBox* bedingung_;
  QComboBox* wert_;
  QPushButton* status_;
  QPushButton* wert_zeigen_;
  QLineEdit* port_text_;  // hidden: the port-and-condition text
  QPushButton* uebernehmen_;
  QPushButton* abbruch_;
  // What a running request disables: the lists, the labels of the lower part, the buttons.
  QList<QWidget*> gesperrt_waehrend_abfrage_;
};

}  // namespace vx::client
