// What the context menus of the three lists do to the lists themselves, without widgets: the
// menu items' enabling, deleting, moving (with the events' mail server references following
// their server), the bulk operations on events and the delete questions.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "shared/events.h"
#include "shared/konfig.h"

namespace vx::client {

// Which items of a list's context menu can be chosen for the selected index (-1: none) in a
// list of `size` entries. "neu" and the events' bulk items are always enabled.
struct ListMenuState {
  bool loeschen = false;
  bool duplizieren = false;
  bool hoch = false;
  bool runter = false;
  bool operator==(const ListMenuState&) const = default;
};
ListMenuState MenuStateFor(int index, size_t size);

// Removes the entry at `index`; false (and nothing changed) outside the list.
template <class T>
bool DeleteEntry(std::vector<T>& list, int index) {
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return false;
  list.erase(list.begin() + index);
  return true;
}

// Swaps the entry at `index` with its upper (`hoch`) or lower neighbour and returns the
// neighbour's index, where the moved entry now stands; -1 (nothing changed) when there is no
// such neighbour.
template <class T>
int MoveEntry(std::vector<T>& list, int index, bool hoch) {
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return -1;
  const int other = hoch ? index - 1 : index + 1;
  if (other < 0 || static_cast<size_t>(other) >= list.size()) return -1;
  std::swap(list[static_cast<size_t>(index)], list[static_cast<size_t>(other)]);
  return other;
}

// Events name their mail server by its position as text. After servers `a` and `b` swapped
// places, every reference written exactly as the one number becomes the other. A reference
// written differently ("01", " 1") is left as it is, like the service reads it.
void SwapMailServerRefs(TEventListe& events, int a, int b);

// Moves a mail server and keeps every event on its server; returns the server's new index,
// or -1 when nothing moved.
int MoveMailServer(TClientKonfig& konfig, int index, bool hoch);

// "alle aktivieren" / "alle deaktivieren": every event, whether the search shows it or not.
void SetAllAktiv(TEventListe& events, bool aktiv);

// "alle Mailtexte auf Standard setzen": each event's six texts from its keyword's defaults,
// empty for a keyword the catalogue does not know.
void SetAllStandardTexte(TEventListe& events);

// The delete questions.
QString MailServerLoeschFrage(const std::string& name);
QString EventLoeschFrage(const std::string& name);
QString BenutzerLoeschFrage(const std::string& bezeichnung);

}  // namespace vx::client
