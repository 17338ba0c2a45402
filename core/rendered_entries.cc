#include "rendered_entries.h"

#include <algorithm>

// Only reserved: the pages are the system's until entries are written to
// them.
RenderedEntries::RenderedEntries(std::size_t slots)
    : capacity(slots * reservedBytesPerSlot()),
      buffer(std::make_unique_for_overwrite<char[]>(capacity)), from(capacity) {
}

void RenderedEntries::pushed(const std::string& slot) {
  if (!isShort(slot)) {
    longs.push_back({&slot, renderedBytes()});
    return;
  }
  // The reservation holds an entry for every slot, so there is room.
  from -= slot.size() + kSeparator.size();
  char* at = std::copy(slot.begin(), slot.end(), buffer.get() + from);
  std::copy(kSeparator.begin(), kSeparator.end(), at);
}

void RenderedEntries::popped(const std::string& slot) {
  if (!longs.empty() && longs.back().text == &slot) {
    longs.pop_back();
    return;
  }
  from += slot.size() + kSeparator.size();
}

void RenderedEntries::writeWithLongs(Output& out) const {
  const char* rendered = buffer.get();
  std::size_t at = from;
  for (auto it = longs.rbegin(); it != longs.rend(); ++it) {
    const std::size_t upTo = capacity - it->renderedBytesBelow;
    // Long entries often stand side by side, with no short one between.
    if (upTo != at) {
      out.write({rendered + at, upTo - at});
    }
    out.write(*it->text);
    out.write(kSeparator);
    at = upTo;
  }
  out.write({rendered + at, capacity - at});
}
