// The shape every list editor shares: the dialog opens on an entry or on a new one, and only
// once it was accepted does the list change, the entry overwritten, or the result appended
// for a new entry or a duplicate.
#pragma once

#include <utility>
#include <vector>

namespace vx::client {

// `open(entry)` fills the dialog from the entry (nullptr: a new one), shows it and says
// whether it was accepted; `collect()` then reads the whole record from it. An index outside
// the list is refused without a window.
template <class Record, class Open, class Collect>
bool EditRecord(std::vector<Record>& list, int index, bool duplicate, Open&& open,
                Collect&& collect) {
  if (index < -1 || index >= static_cast<int>(list.size())) return false;
  const Record* entry = index == -1 ? nullptr : &list[static_cast<size_t>(index)];
  if (!open(entry)) return false;
  Record result = collect();
  if (index == -1 || duplicate) {
    list.push_back(std::move(result));
  } else {
    list[static_cast<size_t>(index)] = std::move(result);
  }
  return true;
}

}  // namespace vx::client
