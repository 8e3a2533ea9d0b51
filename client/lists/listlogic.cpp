/*
 * Holds the list operations that need no widgets. They compute which context menu items are
 * enabled, move a mail server while rewriting the events that name it by position, apply bulk
 * changes to every event, and build the delete questions. ListEditing calls these and redraws
 * afterwards.
 */
#include "client/lists/listlogic.h"

#include "client/catalogue/sensoren.h"
#include "client/common/ansi.h"

namespace vx::client {

// Example: index 2 of 3 entries enables löschen and duplizieren and hoch, but not runter. Index -1
// or an index of 3 or more enables none of them.
ListMenuState MenuStateFor(int index, size_t size) {
  ListMenuState s;
  const bool selected = index >= 0 && static_cast<size_t>(index) < size;
  s.loeschen = selected;
  s.duplizieren = selected;
  s.hoch = selected && index > 0;
  s.runter = selected && static_cast<size_t>(index) + 1 < size;
  return s;
}

// One pass with else-if, so a reference just changed from a to b is not changed back. Example:
// a=0, b=1 turns "0" into "1" and "1" into "0".
void SwapMailServerRefs(TEventListe& events, int a, int b) {
  const std::string text_a = std::to_string(a);
  const std::string text_b = std::to_string(b);
  for (TEvent& e : events) {
    if (e.Mail_Server_Num == text_a) {
      e.Mail_Server_Num = text_b;
    } else if (e.Mail_Server_Num == text_b) {
      e.Mail_Server_Num = text_a;
    }
  }
}

int MoveMailServer(TClientKonfig& konfig, int index, bool hoch) {
  const int moved_to = MoveEntry(konfig.MailServer, index, hoch);
  // The references are swapped only when the server really moved; index and moved_to are then
  // neighbours.
  if (moved_to >= 0) SwapMailServerRefs(konfig.Events, index, moved_to);
  return moved_to;
}

void SetAllAktiv(TEventListe& events, bool aktiv) {
  for (TEvent& e : events) e.aktiv = aktiv;
}

void SetAllStandardTexte(TEventListe& events) {
  for (TEvent& e : events) GetStandardTexte(FromAnsi(e.Befehl), e);
}

namespace {

// The prefix opens the quote and the suffix closes it, so the name stands in quotes: prefix + name
// + "\" wirklich löschen?".
QString Frage(const char* was, const std::string& name) {
  return QString::fromUtf8(was) + FromAnsi(name) + QStringLiteral("\" wirklich löschen?");
}

}  // namespace

QString MailServerLoeschFrage(const std::string& name) {
  return Frage("Wollen Sie den Mailserver \"", name);
}

QString EventLoeschFrage(const std::string& name) {
  return Frage("Wollen Sie das Event \"", name);
}

QString BenutzerLoeschFrage(const std::string& bezeichnung) {
  return Frage("Wollen Sie den Benutzer \"", bezeichnung);
}

}  // namespace vx::client
