// The editing of the main window's three lists: context menus, "+" and "-", double click,
// delete questions, moves and the events' bulk items. The main window owns lists and views;
// this only wires them to the list operations of listlogic.h and to the editors.
#pragma once

#include <QObject>

#include "client/context/context.h"

class QMenu;
class QAction;

namespace vx::client {

class MainWindow;
struct ListTab;

class ListEditing : public QObject {
  Q_OBJECT
 public:
  ListEditing(ClientContext& ctx, MainWindow& window, const ListTab& mail, const ListTab& events,
              const ListTab& benutzer);

 private:
  enum class Liste { kMailServer, kEvents, kBenutzer };
  struct Menu {
    QMenu* menu = nullptr;
    QAction* neu = nullptr;
    QAction* loeschen = nullptr;
    QAction* duplizieren = nullptr;
    QAction* hoch = nullptr;
    QAction* runter = nullptr;
  };

  Menu BuildMenu(Liste liste, const char* menu_name, const char* const names[5]);
  const ListTab& Tab(Liste liste) const;
  int SelectedIndex(Liste liste) const;
  size_t Size(Liste liste) const;
  void Popup(Liste liste);  // PopupMenu1Popup, PopupMenu3Popup, PopupMenu2Popup
  void Neu(Liste liste);
  void Bearbeiten(Liste liste, bool duplicate);
  void Loeschen(Liste liste);
  void Verschieben(Liste liste, bool hoch);
  void SelectRow(Liste liste, int index);
  bool Edit(Liste liste, int index, bool duplicate);
  void Refresh(Liste liste);

  ClientContext& ctx_;
  MainWindow& window_;
  const ListTab& mail_;
  const ListTab& events_;
  const ListTab& benutzer_;
  Menu menus_[3];
};

}  // namespace vx::client
