/*
 * Builds the 64 fixed time choices once and answers every lookup from that one list: index to
 * milliseconds, labels for the combo boxes, and milliseconds back to the nearest index. A combo
 * box index is therefore a list index, and the repeat list shifts it by one.
 */
#include "client/catalogue/zeitliste.h"

#include <cstdlib>

namespace vx::client {
namespace {

std::vector<TZeit> BuildZeitliste() {
  std::vector<TZeit> list;
  auto minutes = [&list](int m) {
    list.push_back({std::to_string(m) + (m == 1 ? " Minute" : " Minuten"), m * 60000});
  };
  for (int m = 1; m <= 5; ++m) minutes(m);
  for (int m = 10; m <= 55; m += 5) minutes(m);
  list.push_back({"1 Stunde", 3600000});
  list.push_back({"1.25 Stunden", 4500000});
  list.push_back({"1.5 Stunden", 5400000});
  list.push_back({"1.75 Stunden", 6300000});
  // Half hours from 2 to 24; whole hours without decimals.
  for (int half = 4; half <= 48; ++half) {
    // Half 4 gives "2 Stunden" at 7200000 ms, half 5 gives "2.5 Stunden", and half 48 ends the
    // list at 24 hours.
    std::string label = std::to_string(half / 2) + (half % 2 ? ".5" : "") + " Stunden";
    list.push_back({std::move(label), half * 1800000});
  }
  return list;
}

}  // namespace

const std::vector<TZeit>& Zeitliste() {
  static const std::vector<TZeit> list = BuildZeitliste();
  return list;
}

int32_t ZeitIndexToMs(int index) {
  const std::vector<TZeit>& list = Zeitliste();
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return 300000;
  return list[static_cast<size_t>(index)].ms;
}

void FillZeitliste(QStringList& list) {
  list.clear();
  for (const TZeit& z : Zeitliste()) list << QString::fromStdString(z.label);
}

void FillWiederholungsliste(QStringList& list) {
  FillZeitliste(list);
  list.insert(0, QStringLiteral("[keine]"));
}

int NearestZeitIndex(int64_t ms) {
  const std::vector<TZeit>& list = Zeitliste();
  int best = 0;
  int64_t best_diff = std::llabs(ms - list[0].ms);
  for (size_t i = 1; i < list.size(); ++i) {
    const int64_t diff = std::llabs(ms - list[i].ms);
    // Strict less-than keeps the earlier entry on a tie: 270000 ms is 30000 away from both 4 and 5
    // minutes, so it gives index 3.
    if (diff < best_diff) {
      best = static_cast<int>(i);
      best_diff = diff;
    }
  }
  return best;
}

}  // namespace vx::client
