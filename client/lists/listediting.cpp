/*
 * Wires the main window's three lists (mail servers, events, users) to their editing actions. The
 * constructor builds one context menu per list through BuildMenu, which connects the menu items,
 * the "+" and "-" buttons, right click and double click to Neu, Loeschen, Bearbeiten and
 * Verschieben. Each of these reads the selected index, changes ctx_.konfig through an editor or a
 * listlogic helper, and then asks the window to redraw that list. Popup sets the items' enabling
 * each time a menu is about to show. menus_ is indexed by the Liste value, so slot 0 is the mail
 * servers, 1 the events and 2 the users.
 */
#include "client/lists/listediting.h"

#include <QItemSelectionModel>
#include <QMenu>
#include <QTreeView>

#include "client/eventeditor/eventeditor.h"
#include "client/lists/listlogic.h"
#include "client/mailserver/mailservereditor.h"
#include "client/mainwindow/mainwindow_ui.h"
#include "client/templates/vorlage.h"
#include "client/templates/vorlagelogik.h"
#include "client/ui/messages.h"
#include "client/users/benutzereditor.h"

namespace vx::client {

// The window is the QObject parent, so this object lives as long as the window. The three ListTab
// objects are kept by reference and must outlive it.
ListEditing::ListEditing(ClientContext& ctx, MainWindow& window, const ListTab& mail,
                         const ListTab& events, const ListTab& benutzer)
    : QObject(&window),
      ctx_(ctx),
      window_(window),
      mail_(mail),
      events_(events),
      benutzer_(benutzer) {
  // Object names in the order BuildMenu reads them: neu, löschen, duplizieren, Eintrag hoch,
  // Eintrag runter.
  static const char* const mail_names[5] = {"neu1", "Eintraglschen1", "duplizieren1",
                                            "Eintraghoch1", "Eintragrunter1"};
  static const char* const event_names[5] = {"neu3", "lschen2", "duplizieren3", "Eintraghoch3",
                                             "Eintragrunter3"};
  static const char* const user_names[5] = {"neu2", "lschen1", "duplizieren2", "Eintraghoch2",
                                            "Eintragrunter2"};
  // The slot must equal the Liste value, because Popup finds its menu with
  // static_cast<int>(liste).
  menus_[0] = BuildMenu(Liste::kMailServer, "PopupMenu1", mail_names);
  menus_[1] = BuildMenu(Liste::kEvents, "PopupMenu3", event_names);
  menus_[2] = BuildMenu(Liste::kBenutzer, "PopupMenu2", user_names);

  // The events menu goes on with the bulk items and the templates, which need no selection.
  QMenu* m = menus_[1].menu;
  m->addSeparator();
  // Adds an action that applies `handler` to the whole event list and then redraws the events
  // view. Popup never touches these actions, so they stay enabled with or without a selection.
  auto bulk = [this, m](const QString& text, const char* name, auto handler) {
    QAction* a = m->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, [this, handler] {
      handler(ctx_.konfig.Events);
      window_.RefreshAnzeige(Anzeige::kEvents);
    });
  };
  bulk(QStringLiteral("alle aktivieren"), "alleaktivieren1",
       [](TEventListe& e) { SetAllAktiv(e, true); });
  bulk(QStringLiteral("alle deaktivieren"), "alledeaktivieren1",
       [](TEventListe& e) { SetAllAktiv(e, false); });
  bulk(QStringLiteral("alle Mailtexte auf Standard setzen"), "alleMailtexteaufStandradsetzen1",
       [](TEventListe& e) { SetAllStandardTexte(e); });
  m->addSeparator();
  QMenu* vorlagen = m->addMenu(QStringLiteral("Vorlagen"));
  vorlagen->setObjectName(QStringLiteral("Vorlagen1"));
  QAction* exchange = vorlagen->addAction(QStringLiteral("Exchange Server überwachen"));
  exchange->setObjectName(QStringLiteral("Exchangeserverberwachen1"));
  connect(exchange, &QAction::triggered, this, [this] {
    TEventListe neue;
    // When RunVorlage returns false, nothing is added and the view is not redrawn.
    if (!RunVorlage(ctx_, QStringLiteral("exchange"), &neue)) return;
    AppendLastFirst(ctx_.konfig.Events, neue);
    window_.RefreshAnzeige(Anzeige::kEvents);
  });
}

// The menu is parented to the window, and the returned Menu only holds raw pointers to it and its
// actions.
ListEditing::Menu ListEditing::BuildMenu(Liste liste, const char* menu_name,
                                         const char* const names[5]) {
  const ListTab& tab = Tab(liste);
  Menu m;
  m.menu = new QMenu(&window_);
  m.menu->setObjectName(QString::fromLatin1(menu_name));
  auto add = [&m](const QString& text, const char* name) {
    QAction* a = m.menu->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    return a;
  };
  m.neu = add(QStringLiteral("neu"), names[0]);
  m.loeschen = add(QStringLiteral("löschen"), names[1]);
  m.duplizieren = add(QStringLiteral("duplizieren"), names[2]);
  m.hoch = add(QStringLiteral("Eintrag hoch"), names[3]);
  m.runter = add(QStringLiteral("Eintrag runter"), names[4]);
  // aboutToShow fires for every popup, so the enabling always matches the current selection and
  // list size.
  connect(m.menu, &QMenu::aboutToShow, this, [this, liste] { Popup(liste); });
  connect(m.neu, &QAction::triggered, this, [this, liste] { Neu(liste); });
  connect(m.loeschen, &QAction::triggered, this, [this, liste] { Loeschen(liste); });
  connect(m.duplizieren, &QAction::triggered, this, [this, liste] { Bearbeiten(liste, true); });
  connect(m.hoch, &QAction::triggered, this, [this, liste] { Verschieben(liste, true); });
  connect(m.runter, &QAction::triggered, this, [this, liste] { Verschieben(liste, false); });

  // With CustomContextMenu the view emits customContextMenuRequested with a point in viewport
  // coordinates. That is why the lambda maps the point through viewport() and not through the view
  // itself.
  tab.view->setContextMenuPolicy(Qt::CustomContextMenu);
  QMenu* menu = m.menu;
  QTreeView* view = tab.view;
  connect(view, &QWidget::customContextMenuRequested, this,
          [menu, view](const QPoint& at) { menu->popup(view->viewport()->mapToGlobal(at)); });
  // "+" is the list's "neu", "-" its "löschen" (Panel33/34, Panel35/36, Panel37/38).
  connect(tab.plus, &QPushButton::clicked, this, [this, liste] { Neu(liste); });
  // The buttons skip Popup's enabling, so Neu and Loeschen have to handle a missing selection
  // themselves; Loeschen returns on -1.
  connect(tab.minus, &QPushButton::clicked, this, [this, liste] { Loeschen(liste); });
  // ListView1DblClick, ListView3DblClick, ListView2DblClick.
  connect(view, &QTreeView::doubleClicked, this, [this, liste] { Bearbeiten(liste, false); });
  return m;
}

// kBenutzer, and any value outside the three cases, falls through to the users tab.
const ListTab& ListEditing::Tab(Liste liste) const {
  switch (liste) {
    case Liste::kMailServer:
      return mail_;
    case Liste::kEvents:
      return events_;
    case Liste::kBenutzer:
      break;
  }
  return benutzer_;
}

// Counts the entries in ctx_.konfig, not the rows shown in the view.
size_t ListEditing::Size(Liste liste) const {
  switch (liste) {
    case Liste::kMailServer:
      return ctx_.konfig.MailServer.size();
    case Liste::kEvents:
      return ctx_.konfig.Events.size();
    case Liste::kBenutzer:
      break;
  }
  return ctx_.konfig.Benutzer.size();
}

// Returns the list index of the selection, or -1. Only the first selected row counts.
int ListEditing::SelectedIndex(Liste liste) const {
  // Events by their "Nr.", since the search may hide rows above the selected one.
  if (liste == Liste::kEvents) return window_.SelectedEventIndex();
  const QModelIndexList rows = Tab(liste).view->selectionModel()->selectedRows();
  if (rows.isEmpty()) return -1;
  const int row = rows.first().row();
  // For the mail server and user lists, the view row is the list index. A row at or past the list
  // size gives -1; for example, row 3 of a 3-entry list.
  return static_cast<size_t>(row) < Size(liste) ? row : -1;
}

// "neu" is left as it is, so it is always enabled. Example: index 0 of 3 entries enables löschen,
// duplizieren and runter, but not hoch.
void ListEditing::Popup(Liste liste) {
  const ListMenuState s = MenuStateFor(SelectedIndex(liste), Size(liste));
  Menu& m = menus_[static_cast<int>(liste)];
  m.loeschen->setEnabled(s.loeschen);
  m.duplizieren->setEnabled(s.duplizieren);
  m.hoch->setEnabled(s.hoch);
  m.runter->setEnabled(s.runter);
}

// Index -1 asks the editor for a new entry. The result says whether the list was changed, and the
// callers redraw only then.
bool ListEditing::Edit(Liste liste, int index, bool duplicate) {
  switch (liste) {
    case Liste::kMailServer:
      return EditMailServer(ctx_, index, duplicate);
    case Liste::kEvents:
      return EditEvent(ctx_, index, duplicate);
    case Liste::kBenutzer:
      break;
  }
  return EditBenutzer(ctx_, index, duplicate);
}

void ListEditing::Refresh(Liste liste) {
  window_.RefreshAnzeige(liste == Liste::kMailServer ? Anzeige::kMailServer
                         : liste == Liste::kEvents   ? Anzeige::kEvents
                                                     : Anzeige::kBenutzer);
}

// Redraws only when the editor was accepted.
void ListEditing::Neu(Liste liste) {
  if (Edit(liste, -1, false)) Refresh(liste);
}

// Shared by double click (edit in place) and "duplizieren" (duplicate true). Without a selection,
// nothing happens.
void ListEditing::Bearbeiten(Liste liste, bool duplicate) {
  const int index = SelectedIndex(liste);
  if (index < 0) return;
  if (Edit(liste, index, duplicate)) Refresh(liste);
}

// The entry's name is read before the question is asked. [at] is used unchecked, so this relies on
// SelectedIndex returning an index inside the list.
void ListEditing::Loeschen(Liste liste) {
  const int index = SelectedIndex(liste);
  if (index < 0) return;
  const auto at = static_cast<size_t>(index);
  const QString frage =
      liste == Liste::kMailServer ? MailServerLoeschFrage(ctx_.konfig.MailServer[at].Name)
      : liste == Liste::kEvents   ? EventLoeschFrage(ctx_.konfig.Events[at].Name)
                                  : BenutzerLoeschFrage(ctx_.konfig.Benutzer[at].Bezeichnung);
  if (!Messages::AskJaNein(&window_, frage, MessageKind::kWarning)) return;
  switch (liste) {
    case Liste::kMailServer:
      // The events keep their numbers; see MailZielText for what they name afterwards.
      DeleteEntry(ctx_.konfig.MailServer, index);
      break;
    case Liste::kEvents:
      DeleteEntry(ctx_.konfig.Events, index);
      break;
    case Liste::kBenutzer:
      DeleteEntry(ctx_.konfig.Benutzer, index);
      break;
  }
  // Runs only after the user answered yes, because a "no" returns above.
  Refresh(liste);
}

// An index of -1 makes every move helper return -1, so nothing changes and nothing is redrawn.
void ListEditing::Verschieben(Liste liste, bool hoch) {
  const int index = SelectedIndex(liste);
  int moved_to = -1;
  switch (liste) {
    case Liste::kMailServer:
      moved_to = MoveMailServer(ctx_.konfig, index, hoch);
      break;
    case Liste::kEvents:
      moved_to = MoveEntry(ctx_.konfig.Events, index, hoch);
      break;
    case Liste::kBenutzer:
      moved_to = MoveEntry(ctx_.konfig.Benutzer, index, hoch);
      break;
  }
  if (moved_to < 0) return;
  Refresh(liste);
  // Runs after Refresh so that the row is picked in the redrawn view; the selection follows the
  // moved entry.
  SelectRow(liste, moved_to);
  // A mail server move also rewrites the events' server numbers, so the events view is redrawn as
  // well.
  if (liste == Liste::kMailServer) window_.RefreshAnzeige(Anzeige::kEvents);
}

// Selects the view row that shows list entry `index`. If no such row is shown, the selection is
// left unchanged.
void ListEditing::SelectRow(Liste liste, int index) {
  const ListTab& tab = Tab(liste);
  int row = index;
  if (liste == Liste::kEvents) {
    // The row that shows the event, found by its "Nr.".
    row = -1;
    // "Nr." counts from 1, so index 4 is searched as "5". An event hidden by the search has no
    // row, so row stays -1.
    const QString nr = QString::number(index + 1);
    for (int r = 0; r < tab.model->rowCount(); ++r) {
      if (tab.model->Cell(r, 0) == nr) {
        row = r;
        break;
      }
    }
  }
  // Also guards the mail server and user lists, where the row is the index itself.
  if (row < 0 || row >= tab.model->rowCount()) return;
  tab.view->setCurrentIndex(tab.model->index(row, 0));
}

}  // namespace vx::client
