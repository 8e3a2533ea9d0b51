// The template wizard's window (TForm22). RunVorlage in vorlage.h is the way in.
#pragma once

#include <QDialog>

#include "client/context/context.h"
#include "shared/events.h"

// Forward declarations are enough because the class holds only pointers to these widgets.
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QTreeWidget;

namespace vx::client {

class VorlageForm : public QDialog {  // TForm22
  Q_OBJECT
 public:
  explicit VorlageForm(ClientContext& ctx);

  bool Run(const QString& name, TEventListe* result);

 private:
  void Button3Click();  // "Daten ermitteln"
  void ErmittleDienste(const std::string& machine);
  void ErmittleMailExchanger(const std::string& domain);
  void ShowGenerated();

  ClientContext& ctx_;
  // Proposals from the last lookup, one per list row and in the same order.
  TEventListe generated_;
  // Set by Button3Click and read by the timer that enables the take-over button.
  bool has_events_ = false;
  // True only after the take-over button is pressed; it decides Run's result.
  bool accepted_ = false;
  QTabWidget* tabs_;
  QLineEdit* machine_;
  QLineEdit* domain_;
  QPushButton* ermitteln_;
  QTreeWidget* list_;
  QComboBox* mailserver_;
  QComboBox* ausfall_;
  QComboBox* wiederholung_;
  QPushButton* ok_;
  QPushButton* cancel_;
  QTimer* button_timer_;
};

}  // namespace vx::client
