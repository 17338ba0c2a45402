#pragma once

#include "output.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// The report's entries as the stack writes them ("text, " for every string,
// top first), kept up to date as strings are pushed and popped, so that a
// report costs about what copying its bytes costs, however many strings are
// held: copying entry by entry is what bulk runs would otherwise spend
// their time on.
//
// Short entries are kept rendered, top first, growing downwards from the
// end of a buffer that starts at kFirstCapacity bytes and doubles as
// needed. A long one is written straight from its slot: only where it
// stands among the short ones is kept, so its text is never copied twice
// and leaves nothing behind once popped.
//
// Both rely on what the stack guarantees of its slots: they never move,
// and a popped slot keeps its text until a push overwrites it.
class RenderedEntries {
public:
  static constexpr std::size_t kLongBytes = 256;
  static constexpr std::size_t kFirstCapacity = 4096;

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

  // The heap storage the rendered entries take.
  [[nodiscard]] std::size_t storageBytes() const { return capacity; }

private:
  void grow(std::size_t needed);
  void writeWithLongs(Output& out) const;
  [[nodiscard]] std::size_t shortBytes() const { return capacity - from; }

  struct LongEntry {
    const std::string* slot;
    std::size_t shortBytesBelow; // of the short entries below it
  };

  std::unique_ptr<char[]> buffer;
  std::size_t capacity = 0;
  std::size_t from = 0;         // the short entries are buffer[from, capacity)
  std::vector<LongEntry> longs; // bottom first
};
