#include "rendered_entries.h"

#include <algorithm>

// Only reserved: the pages are the system's until entries are written to
// them.
RenderedEntries::RenderedEntries(std::size_t slots)
    : capacity(slots * MemoryBudget::entryBytes()),
      buffer(std::make_unique_for_overwrite<char[]>(capacity)), from(capacity) {
}

void RenderedEntries::pushed(const std::string& slot) {
  if (!isShort(slot)) {
    longs.push_back({&slot, shortBytes()});
    return;
  }
  // The reservation holds an entry for every slot, so there is room.
  from -= slot.size() + 2;
  char* at = std::copy(slot.begin(), slot.end(), buffer.get() + from);
  at[0] = ',';
  at[1] = ' ';
}

void RenderedEntries::popped(const std::string& slot) {
  if (!longs.empty() && longs.back().slot == &slot) {
    longs.pop_back();
    return;
  }
  from += slot.size() + 2;
}

void RenderedEntries::writeWithLongs(Output& out) const {
  const char* text = buffer.get();
  std::size_t at = from;
  for (auto it = longs.rbegin(); it != longs.rend(); ++it) {
    const std::size_t upTo = capacity - it->shortBytesBelow;
    // Long entries often stand side by side, with no short one between.
    if (upTo != at) {
      out.write({text + at, upTo - at});
    }
    out.write(*it->slot);
    out.write(", ");
    at = upTo;
  }
  out.write({text + at, capacity - at});
}
