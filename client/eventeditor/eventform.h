// The event editor's window (TForm19). EditEvent in eventeditor.h is the way in.
#pragma once

#include <QDialog>

#include "client/context/context.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vx::client {

class EventForm : public QDialog {  // TForm19
  Q_OBJECT
 public:
  explicit EventForm(ClientContext& ctx);

  // Fills the dialog for events[index] (index -1: a new event), shows it modally and, when
  // accepted, writes it into the list (appended for a new event or a duplicate).
  bool Edit(int index, bool duplicate);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PrepareNew();
  void Load(const TEvent& e);
  void WriteInto(TEvent& e) const;
  void Edit27Enter(QWidget* field);
  void Button10Click();  // "Hinzufügen" / "Übernehmen"
  void Button19Click();  // "..." of "Mail-An"
  void Button20Click();  // "..." of "Extra-Logfile"
  void Button18Click();  // "ändern"
  void ShowMailZiel();
  void ShowSensor();

  ClientContext& ctx_;
  bool accepted_ = false;
  QLineEdit* name_;
  QComboBox* ausfallzeit_;
  QComboBox* wiederholung_;
  QCheckBox* aktiv_;
  QLineEdit* mail_an_;
  QPushButton* mail_an_button_;
  QLineEdit* logfile_;
  QPushButton* logfile_button_;
  QLabel* sensor_;
  QPushButton* sensor_button_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace vx::client
