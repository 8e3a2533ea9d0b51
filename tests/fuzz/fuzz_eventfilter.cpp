// The events view's search on arbitrary events files and search texts: the field-by-field
// search must decide exactly as the plain search through the joined search text does, and
// the "Ausfallzeit" column must always name an entry of the time list.
//   Input: the search text, a line feed, then the bytes of an events file.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "client/catalogue/zeitliste.h"
#include "client/mainwindow/eventfilter.h"
#include "platform/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\n');
  const std::string_view box = input.substr(0, split);
  const std::string_view file =
      split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
  vx::TEventListe events;
  vx::ParseEventList(file, events);
  const std::string muster = vx::client::EventSuchMuster(box);
  for (const vx::TEvent& e : events) {
    const bool expected =
        muster.empty() || vx::Cp1252ToUpper(vx::EventSuchText(e)).find(muster) != std::string::npos;
    if (vx::client::EventPasstFilter(e, muster) != expected) std::abort();
    const int zeit = vx::client::NearestZeitIndex(e.Ausfallzeit);
    if (zeit < 0 || zeit > 63) std::abort();
    (void)vx::client::SensorText(e);
  }
  return 0;
}
