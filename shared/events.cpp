/*
 * Reads and writes the events file, a series of blocks from "[START]" to "[ENDE]" holding
 * Key=value lines. The client side parses every block into plain TEvent records and writes them
 * back in a fixed key order through SerializeEventList. The service side fills a fresh TEventBlock
 * per block and turns only closed blocks with aktiv "1" into TServiceEvent records through
 * AddEvent. Both readers share the key tables, so a text field added to TEvent needs an entry
 * there to be read. Line breaks in values are written as "#13"; only the service reader turns them
 * back into "\r".
 */
#include "events.h"

#include <array>
#include <utility>

#include "platform/fileio.h"
#include "platform/germantime.h"
#include "platform/textutil.h"

namespace vx {
namespace {

constexpr std::string_view kStart = "[START]";
constexpr std::string_view kEnde = "[ENDE]";

// The value after the key when the line begins with it ("Key=" included).
bool KeyValue(std::string_view line, std::string_view key_eq, std::string_view* value) {
  if (line.substr(0, key_eq.size()) != key_eq) return false;
  *value = line.substr(key_eq.size());
  return true;
}

// Text fields a reader treats alike, by key.
constexpr std::array<std::pair<std::string_view, std::string TEvent::*>, 10> kTextKeys = {{
    {"Name=", &TEvent::Name},
    {"EMail_Send_An=", &TEvent::EMail_Send_An},
    {"Mail_Server_Num=", &TEvent::Mail_Server_Num},
    {"Befehl=", &TEvent::Befehl},
    {"LogFile=", &TEvent::LogFile},
    {"Param1=", &TEvent::Param1},
    {"Param2=", &TEvent::Param2},
    {"Param3=", &TEvent::Param3},
    {"Param4=", &TEvent::Param4},
    {"Pruefzeit=", &TEvent::Pruefzeit},
}};

// The mail texts stay apart from the other keys because the service joins repeated lines of one
// such key with "\r" instead of keeping only the last.
constexpr std::array<std::pair<std::string_view, std::string TEvent::*>, 6> kMailTextKeys = {{
    {"FehlerText_Lang=", &TEvent::FehlerText_Lang},
    {"WiederGutText_Lang=", &TEvent::WiederGutText_Lang},
    {"FehlerText_Kurz=", &TEvent::FehlerText_Kurz},
    {"WiederGutText_Kurz=", &TEvent::WiederGutText_Kurz},
    {"WiederholungText_Kurz=", &TEvent::WiederholungText_Kurz},
    {"WiederholungText_Lang=", &TEvent::WiederholungText_Lang},
}};

// A service block starts from the client defaults except for Ausfallzeit 0 and an empty mail
// server, so a block without those keys gets these values instead of 300000 and "-1".
TEventBlock FreshServiceBlock() {
  TEventBlock b;
  b.event.Ausfallzeit = 0;
  b.event.Wiederholungszeit = -1;
  b.event.Mail_Server_Num.clear();
  return b;
}

// A value may not break its line, or the rest of it would be read as a line of its own.
// "#13" is the form the service reads back as a line break.
std::string OneLine(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '\r' || c == '\n') {
      // A CRLF pair becomes one "#13", and a lone CR or LF one each: "a\r\nb\nc" gives
      // "a#13b#13c".
      if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
      out += "#13";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// --- Client ------------------------------------------------------------------------------

void ParseEventList(std::string_view bytes, TEventListe& liste) {
  liste.clear();
  bool in_block = false;
  for (std::string_view line : SplitLines(bytes)) {
    // A block missing its "[ENDE]" is still kept; the next "[START]" simply opens another one.
    if (line == kEnde) in_block = false;
    if (line == kStart) {
      in_block = true;
      liste.emplace_back();
      // A block read from the file names its mail server itself; without the key it has
      // none, as the service sees it too.
      liste.back().Mail_Server_Num.clear();
      continue;
    }
    if (!in_block) continue;  // outside a block a key belongs to no event
    TEvent& e = liste.back();
    std::string_view v;
    if (KeyValue(line, "Ausfallzeit=", &v)) {
      // An unreadable number falls back to the client default, e.g. "Ausfallzeit=abc" gives
      // 300000.
      e.Ausfallzeit = TryParseInt32(v).value_or(300000);
    } else if (KeyValue(line, "Wiederholungszeit=", &v)) {
      e.Wiederholungszeit = TryParseInt32(v).value_or(-1);
    } else if (KeyValue(line, "aktiv=", &v)) {
      // Only exactly "1" sets the flag; any other value clears it, even after an earlier line set
      // it.
      e.aktiv = v == "1";
    } else if (KeyValue(line, "invertEvent=", &v)) {
      e.invertEvent_1 = v == "1";
    } else {
      bool done = false;
      // The mail keys are tried first; a later line with the same key replaces the earlier value.
      for (const auto& [key, field] : kMailTextKeys) {
        if (KeyValue(line, key, &v)) {
          e.*field = std::string(v);
          done = true;
          break;
        }
      }
      for (size_t i = 0; !done && i < kTextKeys.size(); ++i) {
        if (KeyValue(line, kTextKeys[i].first, &v)) {
          e.*(kTextKeys[i].second) = std::string(v);
          done = true;
        }
      }
    }
  }
}

bool ReadEventList(const std::string& path, TEventListe& liste) {
  std::string bytes;
  // The list is emptied on failure too, so a caller never keeps the events of an earlier file.
  if (!ReadWholeFile(path, &bytes).ok()) {
    liste.clear();
    return false;
  }
  ParseEventList(bytes, liste);
  return true;
}

std::string SerializeEventList(const TEventListe& liste) {
  std::string out;
  auto line = [&out](std::string_view key, std::string_view value) {
    out.append(key);
    out.append(OneLine(value));
    out += "\r\n";
  };
  for (const TEvent& e : liste) {
    // The blank line before each block lies outside any block, so both readers skip it.
    out += "\r\n";
    out += "[START]\r\n";
    // Numbers go out as signed decimals and flags as "1" or "0", the forms both readers accept.
    line("aktiv=", e.aktiv ? "1" : "0");
    line("Ausfallzeit=", std::to_string(e.Ausfallzeit));
    line("Wiederholungszeit=", std::to_string(e.Wiederholungszeit));
    line("Name=", e.Name);
    line("FehlerText_Lang=", e.FehlerText_Lang);
    line("WiederGutText_Lang=", e.WiederGutText_Lang);
    line("FehlerText_Kurz=", e.FehlerText_Kurz);
    line("WiederGutText_Kurz=", e.WiederGutText_Kurz);
    line("WiederholungText_Kurz=", e.WiederholungText_Kurz);
    line("WiederholungText_Lang=", e.WiederholungText_Lang);
    line("Mail_Server_Num=", e.Mail_Server_Num);
    line("EMail_Send_An=", e.EMail_Send_An);
    line("Befehl=", e.Befehl);
    line("invertEvent=", e.invertEvent_1 ? "1" : "0");
    line("Param1=", e.Param1);
    line("Param2=", e.Param2);
    line("Param3=", e.Param3);
    line("Param4=", e.Param4);
    line("LogFile=", e.LogFile);
    line("Pruefzeit=", e.Pruefzeit);
    out += "[ENDE]\r\n";
  }
  return out;
}

bool WriteEventList(const std::string& path, const TEventListe& liste) {
  // Commands and relay passwords (scrambled, which anyone can undo): readable by root only.
  return WriteRestrictedFileAtomic(path, SerializeEventList(liste), 0600).ok();
}

std::string SensorText(const TEvent& e) {
  if (e.Befehl == "[leer]") return e.Befehl;
  return e.Befehl + "(" + e.Param1 + "," + e.Param2 + "," + e.Param3 + "," + e.Param4 + ")";
}

std::string EventSuchText(const TEvent& e) {
  std::string out;
  auto add = [&out](std::string_view v) {
    out.append(v);
    out += '\r';
  };
  add(e.aktiv ? "True" : "False");
  add(std::to_string(e.Ausfallzeit));
  add(std::to_string(e.Wiederholungszeit));
  for (const std::string* s :
       {&e.Name, &e.LogFile, &e.EMail_Send_An, &e.FehlerText_Lang, &e.WiederGutText_Lang,
        &e.FehlerText_Kurz, &e.WiederGutText_Kurz, &e.WiederholungText_Kurz,
        &e.WiederholungText_Lang, &e.Mail_Server_Num, &e.Befehl, &e.Param1, &e.Param2, &e.Param3,
        &e.Param4, &e.Pruefzeit}) {
    add(*s);
  }
  add(e.invertEvent_1 ? "True" : "False");
  return out;
}

// --- Service -----------------------------------------------------------------------------

void AddEvent(TServiceEventListe& liste, const TEventBlock& block, const Clock& clock) {
  auto rec = std::make_unique<TServiceEvent>();
  // Only the configuration part is copied; the run-time atomics and locks keep their initial
  // values.
  static_cast<TEvent&>(*rec) = block.event;
  // In a service block the flag is carried by the string aktiv, not by event.aktiv, so the record
  // is marked active here.
  rec->aktiv = true;
  rec->EMail_Send_Von = block.EMail_Send_Von;
  // A check time that does not parse as a time of day is cleared rather than kept.
  if (!ParseTimeOfDay(rec->Pruefzeit)) rec->Pruefzeit.clear();
  // The outage time is then measured from loading, not from tick zero.
  rec->LastInOrdnungTime.store(clock.TickCount());
  liste.push_back(std::move(rec));
}

void ParseServiceEvents(std::string_view bytes, TServiceEventListe& liste, const Clock& clock) {
  liste.clear();
  TEventBlock block = FreshServiceBlock();
  bool in_block = false;
  for (std::string_view line : SplitLines(bytes)) {
    if (line == kStart) {
      block = FreshServiceBlock();
      in_block = true;
      continue;
    }
    if (line == kEnde) {
      // Only a block opened by "[START]" whose aktiv is exactly "1" is loaded; a block never
      // closed is dropped.
      if (in_block && block.aktiv == "1") AddEvent(liste, block, clock);
      in_block = false;
      continue;
    }
    // Lines outside a block belong to no event: a stray "[ENDE]" must not load the last
    // event a second time, nor a stray key change it.
    if (!in_block) continue;
    std::string_view v;
    // Every key is tried; no key is a prefix of another, so at most one matches.
    if (KeyValue(line, "Ausfallzeit=", &v)) {
      // A value that does not parse keeps the block's previous value, e.g. Ausfallzeit 0 from the
      // fresh block.
      if (auto n = TryParseInt32(v)) block.event.Ausfallzeit = *n;
    }
    if (KeyValue(line, "Wiederholungszeit=", &v)) {
      if (auto n = TryParseInt32(v)) block.event.Wiederholungszeit = *n;
    }
    // Only "1" sets the flag, and no later line clears it again.
    if (KeyValue(line, "invertEvent=", &v) && v == "1") block.event.invertEvent_1 = true;
    if (KeyValue(line, "aktiv=", &v)) block.aktiv = ReplaceAll(v, "#13", "\r");
    if (KeyValue(line, "EMail_Send_Von=", &v)) block.EMail_Send_Von = ReplaceAll(v, "#13", "\r");
    for (const auto& [key, field] : kTextKeys) {
      if (KeyValue(line, key, &v)) block.event.*field = ReplaceAll(v, "#13", "\r");
    }
    for (const auto& [key, field] : kMailTextKeys) {
      if (!KeyValue(line, key, &v)) continue;
      std::string& text = block.event.*field;
      // A repeated key is appended after a "\r": "FehlerText_Kurz=a" then "FehlerText_Kurz=b"
      // gives "a\rb".
      if (!text.empty()) text += '\r';
      text += ReplaceAll(v, "#13", "\r");
    }
  }
}

void LoadEvents(const std::string& path, TServiceEventListe& liste, const Clock& clock) {
  liste.clear();
  std::string bytes;
  if (!ReadWholeFile(path, &bytes).ok()) return;
  ParseServiceEvents(bytes, liste, clock);
}

}  // namespace vx
