/*
 * One modal dialog lets the user pick a service of this or another machine. It is created on first
 * use and deleted by a Qt post routine. Refresh loads the full list into services_, and
 * ApplyFilter rebuilds the visible rows from that kept list on every filter change without asking
 * the machine again. Select fills the machine field, refreshes, preselects the row whose alias
 * equals the given name and runs the dialog. It then reads back the selected row's alias and the
 * machine field; Take accepts only when a row is selected.
 */
#include "client/servicecontrol/servicepicker.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/servicecontrol/servicecontrol.h"
#include "client/ui/messages.h"

namespace vx::client {
namespace {

// Null before the first Instance() call and again after DeletePicker has run.
ServicePicker* g_picker = nullptr;

// QApplication runs its post routines before it takes its own widgets down.
void DeletePicker() {
  delete g_picker;
  g_picker = nullptr;
}

// Column indices in the order of the header labels; the Alias column carries the service name that
// Select and ShowAllNames read back.
enum Column { kNr, kAlias, kDisplayName, kStatus, kPath };

}  // namespace

ServicePicker& ServicePicker::Instance() {
  if (g_picker == nullptr) {
    g_picker = new ServicePicker();
    // Registered only together with the first creation, so the routine is added once.
    qAddPostRoutine(DeletePicker);
  }
  return *g_picker;
}

ServicePicker::ServicePicker(QWidget* parent)
    : QDialog(parent),
      machine_edit_(new QLineEdit(this)),
      refresh_button_(new QPushButton(this)),
      list_(new QTreeWidget(this)),
      filter_edit_(new QLineEdit(this)),
      take_button_(new QPushButton(QStringLiteral("Übernehmen"), this)),
      cancel_button_(new QPushButton(QStringLiteral("Abbruch"), this)),
      names_button_(new QPushButton(QStringLiteral("Button3"), this)) {
  setObjectName(QStringLiteral("Form21"));
  setWindowTitle(QStringLiteral("Dienst auswählen"));

  auto* machine_label = new QLabel(QStringLiteral("Remote IP/Name  "), this);
  machine_label->setObjectName(QStringLiteral("LabeledEdit1Label"));
  machine_label->setBuddy(machine_edit_);
  machine_edit_->setObjectName(QStringLiteral("LabeledEdit1"));
  // Lets eventFilter catch Enter in this field before the default button sees it.
  machine_edit_->installEventFilter(this);
  refresh_button_->setObjectName(QStringLiteral("Button4"));
  refresh_button_->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  refresh_button_->setToolTip(QStringLiteral("Aktualisieren"));
  refresh_button_->setAccessibleName(QStringLiteral("Aktualisieren"));
  refresh_button_->setAutoDefault(false);

  list_->setObjectName(QStringLiteral("ListView1"));
  list_->setColumnCount(5);
  list_->setHeaderLabels({QStringLiteral("Nr."), QStringLiteral("Alias"),
                          QStringLiteral("DisplayName"), QStringLiteral("Status"),
                          QStringLiteral("EXE Pfad")});
  list_->setColumnWidth(kNr, 40);
  list_->setColumnWidth(kAlias, 100);
  list_->setColumnWidth(kDisplayName, 150);
  list_->setColumnWidth(kStatus, 80);
  list_->setColumnWidth(kPath, 300);
  list_->setRootIsDecorated(false);
  list_->setItemsExpandable(false);
  list_->setUniformRowHeights(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setAllColumnsShowFocus(true);

  auto* filter_label = new QLabel(QStringLiteral("Filter:"), this);
  filter_label->setObjectName(QStringLiteral("Edit1Label"));
  filter_label->setBuddy(filter_edit_);
  filter_edit_->setObjectName(QStringLiteral("Edit1"));
  take_button_->setObjectName(QStringLiteral("Button1"));
  // Enter in the list or filter field takes the selected row. The other buttons have autoDefault
  // off, so focusing them does not move that target.
  take_button_->setDefault(true);
  cancel_button_->setObjectName(QStringLiteral("Button2"));
  cancel_button_->setAutoDefault(false);
  names_button_->setObjectName(QStringLiteral("Button3"));
  names_button_->setAutoDefault(false);
  names_button_->hide();

  auto* top = new QHBoxLayout;
  top->addWidget(machine_label);
  top->addWidget(machine_edit_, 1);
  top->addWidget(refresh_button_);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(filter_label);
  bottom->addWidget(filter_edit_, 1);
  bottom->addWidget(names_button_);
  bottom->addWidget(take_button_);
  bottom->addWidget(cancel_button_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(list_, 1);
  layout->addLayout(bottom);
  resize(720, 420);

  setTabOrder(machine_edit_, refresh_button_);
  setTabOrder(refresh_button_, list_);
  setTabOrder(list_, filter_edit_);
  setTabOrder(filter_edit_, take_button_);
  setTabOrder(take_button_, cancel_button_);

  connect(refresh_button_, &QPushButton::clicked, this, &ServicePicker::Refresh);
  connect(filter_edit_, &QLineEdit::textChanged, this, &ServicePicker::ApplyFilter);
  connect(take_button_, &QPushButton::clicked, this, &ServicePicker::Take);
  connect(list_, &QTreeWidget::itemDoubleClicked, this, &ServicePicker::Take);
  connect(cancel_button_, &QPushButton::clicked, this, &QDialog::reject);
  connect(names_button_, &QPushButton::clicked, this, &ServicePicker::ShowAllNames);
}

bool ServicePicker::eventFilter(QObject* watched, QEvent* event) {
  // Enter in the machine field lists that machine's services instead of taking a row.
  if (watched == machine_edit_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      Refresh();
      // Consuming the key keeps the dialog's default button from also taking a row.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void ServicePicker::Refresh() {
  {
    // Blocked so that clearing the filter does not run ApplyFilter on the old list; it runs once
    // at the end instead.
    const QSignalBlocker block(filter_edit_);
    filter_edit_->clear();
  }
  list_->clear();
  // Paints the emptied list before the blocking load under the wait cursor.
  list_->repaint();
  QString error;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool ok = LoadServiceList(machine_edit_->text(), &services_, &error);
  QApplication::restoreOverrideCursor();
  // After a failure services_ is empty, so the list stays empty behind the message.
  if (!ok) Messages::Show(this, QStringLiteral("Fehler: ") + error);
  // The filter was just emptied, so every loaded service is shown.
  ApplyFilter(filter_edit_->text());
}

void ServicePicker::ApplyFilter(const QString& text) {
  // Updates are off while the list is rebuilt, and all rows are added in one call.
  list_->setUpdatesEnabled(false);
  list_->clear();
  QList<QTreeWidgetItem*> rows;
  for (int i : FilterServiceList(services_, text)) {
    const ServiceEntry& e = services_[static_cast<size_t>(i)];
    // The number is the unfiltered position plus one. A filter matching entries 0 and 4 shows rows
    // numbered 1 and 5.
    rows << new QTreeWidgetItem(QStringList{QString::number(i + 1), e.name, e.display_name,
                                            PickerStateText(e.state), e.path});
  }
  list_->addTopLevelItems(rows);
  list_->setUpdatesEnabled(true);
}

void ServicePicker::Take() {
  // With no selection the dialog is rejected after the message, so Select returns false.
  if (list_->selectedItems().isEmpty()) {
    Messages::Show(this, QStringLiteral("Es wurde kein Dienst ausgewählt."));
    reject();
    return;
  }
  accept();
}

void ServicePicker::ShowAllNames() {
  QStringList names;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    names << list_->topLevelItem(i)->text(kAlias);
  }
  Messages::Show(this, names.join(QLatin1Char(';')));
}

bool ServicePicker::Select(QString& name, QString& machine) {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // Centres the dialog on the primary screen's available area, using its current size.
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  }
  machine_edit_->setText(machine);
  Refresh();
  // Starts from no selection, so when `name` is not listed nothing is preselected.
  list_->clearSelection();
  list_->setCurrentItem(nullptr);
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = list_->topLevelItem(i);
    if (row->text(kAlias) == name) {
      list_->setCurrentItem(row);
      row->setSelected(true);
      // Scrolling to the following row first, then to the match, keeps one row below it in view
      // where there is one.
      if (QTreeWidgetItem* next = list_->topLevelItem(i + 1)) list_->scrollToItem(next);
      list_->scrollToItem(row);
      break;
    }
  }
  list_->setFocus();
  if (exec() != QDialog::Accepted) return false;
  const QList<QTreeWidgetItem*> chosen = list_->selectedItems();
  if (chosen.isEmpty()) return false;
  name = chosen.first()->text(kAlias);
  // The field's current text, which the user may have changed and refreshed since the call.
  machine = machine_edit_->text();
  return true;
}

bool SelectService(QString& name, QString& machine) {
  try {
    // Any exception counts as no service chosen.
    return ServicePicker::Instance().Select(name, machine);
  } catch (...) {
    return false;
  }
}

}  // namespace vx::client
