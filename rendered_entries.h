#pragma once

#include "line_output.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The report's entries as the stack writes them ("text, " for every string,
// top first), kept up to date as strings are pushed and popped, so that a
// report costs about what copying its bytes costs, however many strings are
// held: copying entry by entry is what bulk runs would otherwise spend
// their time on.
//
// Short entries are kept rendered, top first, growing downwards from the
// end of a buffer that starts at kFirstBytes and doubles as needed. A long
// one is written straight from its slot: only its place among the short
// ones is kept, so its text is never copied twice and leaves nothing behind
// once popped.
class RenderedEntries {
public:
  static constexpr std::size_t kLongBytes = 256;
  static constexpr std::size_t kFirstBytes = 4096;

  // `text` is about to be stored in `slot`, on top of the others.
  void pushed(std::string_view text, const std::string& slot);
  // The top string, of `textSize` bytes, was popped.
  void popped(std::size_t textSize);
  // The stack is empty: start over.
  void clear();

  // Writes every entry, top first.
  void write(const LineOutput& out) const {
    if (longs.empty()) {
      out.emit({buffer.get() + from, size - from});
      return;
    }
    writeWithLongs(out);
  }

private:
  void grow(std::size_t needed);
  void writeWithLongs(const LineOutput& out) const;

  struct Long {
    const std::string* slot;
    std::size_t below; // the rendered bytes of the entries below it
  };

  std::unique_ptr<char[]> buffer;
  std::size_t size = 0;
  std::size_t from = 0;    // the short entries are buffer[from, size)
  std::vector<Long> longs; // bottom first
};
