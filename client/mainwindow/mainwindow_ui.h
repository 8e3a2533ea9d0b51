// The controls of the main window, shared by the files that implement it.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

#include "client/mainwindow/mainwindow.h"
#include "client/mainwindow/reportmodel.h"
#include "client/mainwindow/textwindow.h"
#include "client/update/onlineupdate.h"

namespace vx::client {

// A label that behaves like a link: underlined in the link colour, olive while the mouse is
// over it.
class LinkLabel : public QLabel {
  Q_OBJECT
 public:
  LinkLabel(const QString& text, const QString& name, QWidget* parent);
  // Takes the link colour of the look now applied. A label with a sheet of its own is not
  // told when the application's style changes, so whoever switches the look calls this.
  void FollowLook() { SetLook(hover_); }

 signals:
  void clicked();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void SetLook(bool hover);
  bool hover_ = false;
};

// One list tab: the view, its "+" and "-" buttons, the save and reload buttons.
struct ListTab {
  QTreeView* view = nullptr;
  ReportModel* model = nullptr;
  QPushButton* plus = nullptr;
  QPushButton* minus = nullptr;
  QPushButton* save = nullptr;
  QPushButton* reload = nullptr;
};

struct MainWindow::Ui {
  QTabWidget* pages = nullptr;
  QPushButton* beenden = nullptr;
  QTimer* timer = nullptr;

  // "Haupteinstellungen"
  QLabel* service_state = nullptr;
  QPushButton* install = nullptr;
  QPushButton* start = nullptr;
  QCheckBox* syslog_aktiv = nullptr;
  QLineEdit* syslog_dir = nullptr;
  QPushButton* syslog_pick = nullptr;
  QCheckBox* http_aktiv = nullptr;
  QLineEdit* http_port = nullptr;
  QLineEdit* http_url = nullptr;
  QLineEdit* main_log = nullptr;
  QPushButton* main_log_pick = nullptr;
  QCheckBox* debug_log = nullptr;
  QLineEdit* mail_nach = nullptr;
  QLineEdit* standort = nullptr;
  QLineEdit* intervall = nullptr;
  QPushButton* settings_save = nullptr;
  QPushButton* settings_reload = nullptr;

  ListTab mail;
  ListTab events;
  ListTab benutzer;
  QLineEdit* search = nullptr;

  // "Update"
  QLabel* client_version = nullptr;
  QLabel* server_version_caption = nullptr;
  QLabel* server_version = nullptr;
  QPlainTextEdit* history = nullptr;
  QPushButton* update_check = nullptr;    // Button21
  QPushButton* update_history = nullptr;  // Button22
  UpdateRun update_run;

  // "Über"
  QLabel* about_version = nullptr;
  QComboBox* styles = nullptr;
  TextWindow* text_window = nullptr;
};

}  // namespace vx::client
