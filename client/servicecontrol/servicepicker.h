// The picker of a machine's services, for the parameters of the service sensor.
#pragma once

#include <QDialog>
#include <vector>

#include "client/servicecontrol/servicelist.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vx::client {

class ServicePicker : public QDialog  // TForm21
{
  Q_OBJECT
 public:
  // The one picker of the client run, created on the first call.
  static ServicePicker& Instance();

  // Lists the services of `machine`, selects the row of `name` and shows the picker
  // modally; true with both set from the chosen row when a service was taken.
  bool Select(QString& name, QString& machine);

  // Button4: the list again from the machine in LabeledEdit1, the filter emptied.
  void Refresh();
  // Edit1: the rows of the kept list that contain `text`, numbered by their place in it.
  void ApplyFilter(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit ServicePicker(QWidget* parent = nullptr);
  void Take();          // Button1 and a double click
  void ShowAllNames();  // Button3

  QLineEdit* machine_edit_;
  QPushButton* refresh_button_;
  QTreeWidget* list_;
  QLineEdit* filter_edit_;
  QPushButton* take_button_;
  QPushButton* cancel_button_;
  QPushButton* names_button_;
  std::vector<ServiceEntry> services_;
};

}  // namespace vx::client
