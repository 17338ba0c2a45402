#include "rendered_entries.h"

#include <algorithm>
#include <cstring>
#include <utility>

void RenderedEntries::pushed(const std::string& slot) {
  if (slot.size() >= kLongBytes) {
    longs.push_back({&slot, shortBytes()});
    return;
  }
  const std::size_t entry = slot.size() + 2;
  if (entry > from) {
    grow(shortBytes() + entry);
  }
  from -= entry;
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

void RenderedEntries::grow(std::size_t needed) {
  std::size_t bigger = std::max(capacity, kFirstCapacity);
  while (bigger < needed) {
    bigger *= 2;
  }
  auto moved = std::make_unique_for_overwrite<char[]>(bigger);
  const std::size_t held = shortBytes();
  if (held > 0) {
    std::memcpy(moved.get() + bigger - held, buffer.get() + from, held);
  }
  buffer = std::move(moved);
  capacity = bigger;
  from = bigger - held;
}

void RenderedEntries::writeWithLongs(Output& out) const {
  const char* text = buffer.get();
  std::size_t at = from;
  for (auto it = longs.rbegin(); it != longs.rend(); ++it) {
    const std::size_t upTo = capacity - it->shortBytesBelow;
    out.write({text + at, upTo - at});
    out.write(*it->slot);
    out.write(", ");
    at = upTo;
  }
  out.write({text + at, capacity - at});
}
