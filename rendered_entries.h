#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

// The report's entries as the stack writes them ("text, " for every string,
// top first), kept up to date as strings are pushed and popped, so that a
// report is a single write however many strings are held: copying entry by
// entry is what bulk runs would otherwise spend their time on.
//
// The text grows downwards from the end of its buffer, leaving room in
// front for the report's header. The buffer starts at a few KiB and
// doubles as needed up to kLimit; text that would outgrow that is given up
// on until the stack is next empty, and the stack writes its report from
// the slots meanwhile.
class RenderedEntries {
public:
  static constexpr std::size_t kLimit = 1024 * 1024UL;
  // Small enough that a stack of a few short strings costs little.
  static constexpr std::size_t kFirstBytes = 4096;

  // Whether every entry held is here.
  [[nodiscard]] bool complete() const { return kept; }
  // The bytes this holds on the heap.
  [[nodiscard]] std::size_t bytes() const { return size; }

  void pushed(std::string_view text);
  // The top string, of `textSize` bytes, was popped.
  void popped(std::size_t textSize);
  // The stack is empty: start over.
  void clear();

  // The whole report line but its line end: the header for `percent`,
  // built in place in front of the entries, then the entries.
  // Only while complete().
  [[nodiscard]] std::string_view report(std::int64_t percent);

private:
  void grow(std::size_t needed);

  std::unique_ptr<char[]> buffer;
  std::size_t size = 0;
  std::size_t from = 0; // the entries are buffer[from, size)
  bool kept = true;
};

// Writes the report's header for `percent` (0 to 100) at `at`; returns its
// end. kMaxHeaderBytes is room enough for it.
char* writeReportHeader(char* at, std::int64_t percent);
constexpr std::size_t kMaxHeaderBytes = 33;
