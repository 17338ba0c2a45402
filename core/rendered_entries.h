#pragma once

#include "output.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The report's entries as the stack writes them (every string followed by
// the separator, top first), kept up to date as strings are pushed and
// popped, so that a report costs about what copying its bytes costs,
// however many strings are held: copying entry by entry is what bulk runs
// would otherwise spend their time on.
//
// A string that lives inside its std::string (shortBytes() or fewer) is
// kept rendered, top first, growing downwards from the end of storage
// reserved at creation for as many such entries as the stack has slots: it
// never grows, and what it can come to hold is counted with the slots. A
// longer one is written straight from its slot: only where it stands among
// the short ones is kept, so its text is never copied twice and leaves
// nothing behind once popped.
//
// Both rely on what the stack guarantees of its slots: they never move,
// and a popped slot keeps its text until a push overwrites it.
class RenderedEntries {
public:
  // What follows every entry, the bottom one included.
  static constexpr std::string_view kSeparator = ", ";

  // The longest string kept rendered: what a std::string holds inline.
  static std::size_t shortBytes() { return std::string().capacity(); }
  // Reserved for each slot: the entry of the longest such string.
  static std::size_t reservedBytesPerSlot() {
    return shortBytes() + kSeparator.size();
  }

  // Reserves the entries of `slots` short strings.
  explicit RenderedEntries(std::size_t slots);

  // `slot` now holds the string pushed on top of the others.
  void pushed(const std::string& slot);
  // The top string, which `slot` still holds, was popped.
  void popped(const std::string& slot);

  // Writes every entry, top first.
  void write(Output& out) const {
    if (longs.empty()) {
      out.write({buffer.get() + from, capacity - from});
      return;
    }
    writeWithLongs(out);
  }

  // The heap storage taken beyond what was reserved at creation: where
  // the long entries stand.
  [[nodiscard]] std::size_t growingBytes() const {
    return longs.capacity() * sizeof(LongEntry);
  }

private:
  static bool isShort(const std::string& slot) {
    return slot.size() <= shortBytes();
  }
  void writeWithLongs(Output& out) const;
  [[nodiscard]] std::size_t renderedBytes() const { return capacity - from; }

  struct LongEntry {
    const std::string* text;        // in its slot
    std::size_t renderedBytesBelow; // of the short entries below it
  };

  std::size_t capacity;
  std::unique_ptr<char[]> buffer;
  std::size_t from;             // the short entries are buffer[from, capacity)
  std::vector<LongEntry> longs; // bottom first
};
