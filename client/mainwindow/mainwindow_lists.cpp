// The tabs "Mailserver", "Events" and "Benutzer": one read-only report list each, rebuilt
// from the in-memory lists.
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QVBoxLayout>

#include "client/catalogue/zeitliste.h"
#include "client/common/ansi.h"
#include "client/lists/listediting.h"
#include "client/mainwindow/eventfilter.h"
#include "client/mainwindow/mainwindow_ui.h"

namespace vx::client {
namespace {

// Describes one report column: its header title and its starting width in pixels. A width of 0
// leaves the column at the view's default, and only the last column stretches to fill the rest.
struct Column {
  QString title;
  int width;  // 0: as wide as the view leaves
};

// Makes the fixed 28×24 "+"/"-" buttons. With autoDefault off, the button does not become the
// dialog's default button when it gets focus, so Enter does not press it.
QPushButton* SmallButton(const QString& text, const QString& name, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setAutoDefault(false);
  b->setFixedSize(28, 24);
  return b;
}

// Makes the "neu einlesen" and "Übernehmen" buttons. These also keep autoDefault off, so Enter in
// the dialog does not save or reload an area.
QPushButton* AreaButton(const QString& text, const QString& name, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setAutoDefault(false);
  return b;
}

// The view and its buttons; `above_buttons` (the events' search box) stands over "+"/"-".
ListTab MakeListTab(QTabWidget* pages, const QString& page_name, const QString& tab_title,
                    const QString& view_name, const std::vector<Column>& columns,
                    const QString& plus_name, const QString& minus_name, const QString& save_text,
                    const QString& save_name, const QString& reload_name, QWidget* above_buttons,
                    QObject* filter) {
  auto* page = new QWidget;
  page->setObjectName(page_name);
  auto* v = new QVBoxLayout(page);
  ListTab t;
  QStringList titles;
  for (const Column& c : columns) titles << c.title;
  // The model is parented to the view, so the model is destroyed together with the view and the
  // page.
  t.view = new QTreeView(page);
  t.view->setObjectName(view_name);
  t.model = new ReportModel(titles, t.view);
  t.view->setModel(t.model);
  t.view->setRootIsDecorated(false);
  t.view->setItemsExpandable(false);
  t.view->setUniformRowHeights(true);  // keeps thousands of rows cheap to lay out
  t.view->setAllColumnsShowFocus(true);
  t.view->setSelectionBehavior(QAbstractItemView::SelectRows);
  t.view->setSelectionMode(QAbstractItemView::SingleSelection);
  t.view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // With sorting and header clicks off, rows stay in the order SetRows gives them. For the mail
  // server and Benutzer lists, that order is the order of the in-memory list.
  t.view->setSortingEnabled(false);
  t.view->header()->setSectionsClickable(false);
  t.view->header()->setStretchLastSection(true);
  for (size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].width > 0) t.view->setColumnWidth(static_cast<int>(i), columns[i].width);
  }
  // The filter goes on both the view and its viewport, because an item view receives mouse events
  // on its viewport and key events on itself.
  t.view->installEventFilter(filter);
  t.view->viewport()->installEventFilter(filter);
  v->addWidget(t.view, 1);

  auto* bottom = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  if (above_buttons != nullptr) {
    // The search box is created without a parent. Reparenting it here makes the page own it.
    above_buttons->setParent(page);
    left->addWidget(above_buttons);
  }
  auto* pm = new QHBoxLayout;
  t.plus = SmallButton(QStringLiteral("+"), plus_name, page);
  t.minus = SmallButton(QStringLiteral("-"), minus_name, page);
  pm->addWidget(t.plus);
  pm->addWidget(t.minus);
  pm->addStretch(1);
  left->addLayout(pm);
  bottom->addLayout(left);
  bottom->addStretch(1);
  t.reload = AreaButton(QStringLiteral("neu einlesen"), reload_name, page);
  t.save = AreaButton(save_text, save_name, page);
  bottom->addWidget(t.reload, 0, Qt::AlignBottom);
  bottom->addWidget(t.save, 0, Qt::AlignBottom);
  v->addLayout(bottom);
  pages->addTab(page, tab_title);
  return t;
}

// On an empty model, nothing is selected or changed. Otherwise row 0 becomes the current index,
// and under SingleSelection with SelectRows this selects the whole first row.
void SelectFirstRow(const ListTab& t) {
  if (t.model->rowCount() > 0) {
    t.view->setCurrentIndex(t.model->index(0, 0));
  }
}

}  // namespace

void MainWindow::BuildListTabs() {
  Ui& u = *ui_;
  // The mail server tab has no widget above "+"/"-" (nullptr). The window itself is the event
  // filter for this list and for the other two.
  u.mail = MakeListTab(u.pages, QStringLiteral("TabSheet2"), QStringLiteral("Mailserver"),
                       QStringLiteral("ListView1"),
                       {{QStringLiteral("Name"), 120},
                        {QStringLiteral("Host"), 120},
                        {QStringLiteral("User"), 150},
                        {QStringLiteral("Protokoll"), 100},
                        {QStringLiteral("MailVon"), 100}},
                       QStringLiteral("Panel33"), QStringLiteral("Panel34"),
                       QStringLiteral("Mailserver Übernehmen"),
                       QStringLiteral("ButtonMailServerUebernehmen"),
                       QStringLiteral("ButtonMailServerNeu"), nullptr, this);

  // The box starts with the italic text "Suchen". Because the window filters its events,
  // MainWindow::eventFilter sees them.
  u.search = new QLineEdit;
  u.search->setObjectName(QStringLiteral("Edit2"));
  u.search->setMaximumWidth(220);
  QFont italic = u.search->font();
  italic.setItalic(true);
  u.search->setFont(italic);
  u.search->setText(QStringLiteral("Suchen"));
  u.search->installEventFilter(this);
  u.events = MakeListTab(
      u.pages, QStringLiteral("TabSheet3"), QStringLiteral("Events"), QStringLiteral("ListView3"),
      {{QStringLiteral("Nr."), 28},
       {QStringLiteral("aktiv"), 20},
       {QStringLiteral("Name"), 180},
       {QStringLiteral("Ausfallzeit"), 100},
       {QStringLiteral("Sensor"), 280}},
      QStringLiteral("Panel35"), QStringLiteral("Panel36"), QStringLiteral("Events Übernehmen"),
      QStringLiteral("ButtonEventsUebernehmen"), QStringLiteral("ButtonEventsNeu"), u.search, this);
  // Every change to the search text, including a change made in code, refills the events area.
  connect(u.search, &QLineEdit::textChanged, this, [this] { RefreshAnzeige(Anzeige::kEvents); });
  // The search box was made before the list it stands under; Tab follows the picture.
  setTabOrder(u.events.view, u.search);
  setTabOrder(u.search, u.events.plus);

  // "aktiv" has width 0, so as the last column it takes whatever width the first two leave.
  u.benutzer = MakeListTab(
      u.pages, QStringLiteral("TabSheet4"), QStringLiteral("Benutzer"), QStringLiteral("ListView2"),
      {{QStringLiteral("Bezeichnung"), 150},
       {QStringLiteral("User"), 130},
       {QStringLiteral("aktiv"), 0}},
      QStringLiteral("Panel37"), QStringLiteral("Panel38"), QStringLiteral("Benutzer Übernehmen"),
      QStringLiteral("ButtonBenutzerUebernehmen"), QStringLiteral("ButtonBenutzerNeu"), nullptr,
      this);
}

void MainWindow::ConnectListEditing() {
  // The three tabs' parts are handed to ListEditing, and no pointer to the ListEditing object is
  // kept here.
  new ListEditing(ctx_, *this, ui_->mail, ui_->events, ui_->benutzer);
}

void MainWindow::RefreshMailServerList() {
  std::vector<QStringList> rows;
  rows.reserve(ctx_.konfig.MailServer.size());
  for (const TMailServer& s : ctx_.konfig.MailServer) {
    rows.push_back({FromAnsi(s.Name), FromAnsi(s.MAILHost), FromAnsi(s.MAILUser),
                    FromAnsi(s.MAILProtokoll), FromAnsi(s.MailVonStandard)});
  }
  ui_->mail.model->SetRows(std::move(rows));
  // After every refill, the first server is selected, so there is a selection whenever the list is
  // not empty.
  SelectFirstRow(ui_->mail);
}

void MainWindow::RefreshEventList() {
  // Built once per process. labels[k] is the label of entry k of Zeitliste, so the index from
  // NearestZeitIndex picks the label of the matching entry.
  static const QStringList labels = [] {
    QStringList l;
    for (const TZeit& z : Zeitliste()) l << QString::fromLatin1(z.label.c_str());
    return l;
  }();
  // The search text is turned into a pattern once per refill. Each event is then tested against
  // that pattern.
  const std::string muster = EventSuchMuster(ToAnsi(ui_->search->text()));
  const TEventListe& events = ctx_.konfig.Events;
  std::vector<QStringList> rows;
  for (size_t i = 0; i < events.size(); ++i) {
    const TEvent& e = events[i];
    if (!EventPasstFilter(e, muster)) continue;
    // "Nr." is the position in the full list plus one, even when rows before it are filtered out.
    // For example, if only the event at position 6 matches, the list shows a single row with "7".
    // Active events show "X", inactive ones a space.
    rows.push_back({QString::number(i + 1), e.aktiv ? QStringLiteral("X") : QStringLiteral(" "),
                    FromAnsi(e.Name), labels[NearestZeitIndex(e.Ausfallzeit)],
                    FromAnsi(SensorText(e))});
  }
  // No row is selected again here. After a refill, SelectedEventIndex returns -1 until the user
  // picks a row.
  ui_->events.model->SetRows(std::move(rows));
}

void MainWindow::RefreshBenutzerList() {
  std::vector<QStringList> rows;
  rows.reserve(ctx_.konfig.Benutzer.size());
  for (const TBenutzer& b : ctx_.konfig.Benutzer) {
    rows.push_back({FromAnsi(b.Bezeichnung), FromAnsi(b.User), FromAnsi(b.aktiv)});
  }
  ui_->benutzer.model->SetRows(std::move(rows));
  SelectFirstRow(ui_->benutzer);
}

// For example, if the selected visible row shows "Nr." 7, this returns 6, the event's position in
// ctx_.konfig.Events.
int MainWindow::SelectedEventIndex() const {
  const QModelIndexList rows = ui_->events.view->selectionModel()->selectedRows();
  if (rows.isEmpty()) return -1;
  // The row's "Nr." names the event, whatever the search hides above it.
  bool ok = false;
  // Column 0 holds "Nr.". If it does not parse as a number, ok stays false and -1 is returned, as
  // if nothing were selected.
  const int nr = ui_->events.model->Cell(rows.first().row(), 0).toInt(&ok);
  return ok ? nr - 1 : -1;
}

}  // namespace vx::client
