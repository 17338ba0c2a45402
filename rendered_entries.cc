#include "rendered_entries.h"

#include <algorithm>
#include <cstring>
#include <utility>

void RenderedEntries::pushed(std::string_view text, const std::string& slot) {
  if (text.size() >= kLongBytes) {
    longs.push_back({&slot, size - from});
    return;
  }
  const std::size_t entry = text.size() + 2;
  if (entry > from) {
    grow(size - from + entry);
  }
  from -= entry;
  char* at = std::copy(text.begin(), text.end(), buffer.get() + from);
  at[0] = ',';
  at[1] = ' ';
}

void RenderedEntries::grow(std::size_t needed) {
  std::size_t bigger = std::max(size, kFirstBytes);
  while (bigger < needed) {
    bigger *= 2;
  }
  auto moved = std::make_unique_for_overwrite<char[]>(bigger);
  const std::size_t held = size - from;
  if (held > 0) {
    std::memcpy(moved.get() + bigger - held, buffer.get() + from, held);
  }
  buffer = std::move(moved);
  size = bigger;
  from = bigger - held;
}

void RenderedEntries::popped(std::size_t textSize) {
  if (textSize >= kLongBytes) {
    longs.pop_back();
    return;
  }
  from += textSize + 2;
}

void RenderedEntries::clear() {
  from = size;
  longs.clear();
}

void RenderedEntries::writeWithLongs(const LineOutput& out) const {
  const char* text = buffer.get();
  std::size_t at = from;
  for (auto it = longs.rbegin(); it != longs.rend(); ++it) {
    const std::size_t upTo = size - it->below;
    out.emit({text + at, upTo - at});
    out.emit(*it->slot);
    out.emit(", ");
    at = upTo;
  }
  out.emit({text + at, size - at});
}
