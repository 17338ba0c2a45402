#include "rendered_entries.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

namespace {

constexpr std::string_view kHeadStart = "printStack(";
constexpr std::string_view kHeadEnd = "% full, top-down): ";
static_assert(kHeadStart.size() + 3 + kHeadEnd.size() == kMaxHeaderBytes);

char* append(char* at, std::string_view piece) {
  std::memcpy(at, piece.data(), piece.size());
  return at + piece.size();
}

std::size_t headerSize(std::int64_t percent) {
  const std::size_t digits = percent < 10 ? 1 : percent < 100 ? 2 : 3;
  return kHeadStart.size() + digits + kHeadEnd.size();
}

} // namespace

char* writeReportHeader(char* at, std::int64_t percent) {
  at = append(at, kHeadStart);
  at = std::to_chars(at, at + 3, percent).ptr;
  return append(at, kHeadEnd);
}

void RenderedEntries::pushed(std::string_view text) {
  if (!kept) {
    return;
  }
  const std::size_t entry = text.size() + 2;
  if (entry + kMaxHeaderBytes > from) {
    const std::size_t needed = entry + kMaxHeaderBytes + (size - from);
    if (needed > kLimit) {
      kept = false;
      return;
    }
    grow(needed);
  }
  from -= entry;
  append(append(buffer.get() + from, text), ", ");
}

void RenderedEntries::grow(std::size_t needed) {
  std::size_t bigger = std::max(size, kFirstBytes);
  while (bigger < needed) {
    bigger *= 2;
  }
  bigger = std::min(bigger, kLimit);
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
  if (kept) {
    from += textSize + 2;
  }
}

void RenderedEntries::clear() {
  from = size;
  kept = true;
}

std::string_view RenderedEntries::report(std::int64_t percent) {
  char* start = buffer.get() + from - headerSize(percent);
  writeReportHeader(start, percent);
  return {start, buffer.get() + size};
}
