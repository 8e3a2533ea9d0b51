/*
 * Filters the events list by a search text with letter case ignored: the pattern is put into
 * CP1252 capitals once, and each event's texts are compared byte by byte through a 256-entry table
 * of their capitals.
 */
#include "client/mainwindow/eventfilter.h"

#include <array>

#include "platform/codepage.h"

namespace vx::client {
namespace {

using UpperTable = std::array<unsigned char, 256>;

const UpperTable& Upper() {
  // Built on first use and then shared; indexing by unsigned byte keeps bytes above 127 in range.
  static const UpperTable table = [] {
    UpperTable t{};
    for (int b = 0; b < 256; ++b) {
      t[static_cast<size_t>(b)] = static_cast<unsigned char>(Cp1252Upper(static_cast<char>(b)));
    }
    return t;
  }();
  return table;
}

// `muster` is in capitals already.
bool ContainsUpper(std::string_view text, std::string_view muster) {
  // Callers pass a non-empty pattern; EventPasstFilter returns before it would call with an empty
  // one.
  if (muster.size() > text.size()) return false;
  const UpperTable& up = Upper();
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const auto* m = reinterpret_cast<const unsigned char*>(muster.data());
  const size_t last = text.size() - muster.size();
  for (size_t i = 0; i <= last; ++i) {
    if (up[t[i]] != m[0]) continue;
    // Example: text "Ping", pattern "IN": at i = 1 "i" reads as "I", then "n" reads as "N", so k
    // reaches 2 and the search succeeds.
    size_t k = 1;
    while (k < muster.size() && up[t[i + k]] == m[k]) ++k;
    if (k == muster.size()) return true;
  }
  return false;
}

}  // namespace

std::string EventSuchMuster(std::string_view suchfeld) {
  // Compared exactly: "suchen" in small letters is searched for like any other text.
  if (suchfeld == "Suchen") return {};
  return Cp1252ToUpper(suchfeld);
}

bool EventPasstFilter(const TEvent& e, std::string_view muster) {
  if (muster.empty()) return true;
  // The search text is the fields joined by carriage returns. A pattern without one cannot
  // span two fields, so the fields are searched one by one without joining them each time.
  if (muster.find('\r') != std::string_view::npos) {
    return ContainsUpper(EventSuchText(e), muster);
  }
  for (const std::string* s :
       {&e.Name, &e.LogFile, &e.EMail_Send_An, &e.FehlerText_Lang, &e.WiederGutText_Lang,
        &e.FehlerText_Kurz, &e.WiederGutText_Kurz, &e.WiederholungText_Kurz,
        &e.WiederholungText_Lang, &e.Mail_Server_Num, &e.Befehl, &e.Param1, &e.Param2, &e.Param3,
        &e.Param4, &e.Pruefzeit}) {
    if (ContainsUpper(*s, muster)) return true;
  }
  // Flags are searched as "True" or "False" and numbers in decimal, so "RUE" matches an active or
  // inverted event, and "60" matches an outage time of 160 as well as 60.
  return ContainsUpper(e.aktiv ? "True" : "False", muster) ||
         ContainsUpper(e.invertEvent_1 ? "True" : "False", muster) ||
         ContainsUpper(std::to_string(e.Ausfallzeit), muster) ||
         ContainsUpper(std::to_string(e.Wiederholungszeit), muster);
}

}  // namespace vx::client
