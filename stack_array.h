#pragma once

#include "line_output.h"
#include "rendered_entries.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

// A last-in-first-out stack of strings with a capacity fixed at creation.
// It speaks for itself on its output stream: refused operations, the push
// that fills it and its report are messages there, never exceptions or
// error codes.
//
// The capacity must be from 0 to largestCapacity() of the memory the
// caller allows; reserving the slots is the only thing that can fail
// (std::bad_alloc).
class StackArray {
public:
  // Writes to standard output.
  explicit StackArray(std::int32_t _maxSize);
  StackArray(std::int32_t _maxSize, std::ostream& output);

  // The largest capacity whose slots fit in `memoryBytes`.
  [[nodiscard]] static std::int32_t largestCapacity(std::uint64_t memoryBytes);

  void push(std::string s);
  // The former top, or the empty string (with a message) when empty.
  std::string pop();
  [[nodiscard]] bool isEmpty() const;
  [[nodiscard]] std::int32_t getSize() const;
  void printStack() const;

  // The bytes of text in the slots, free ones included: a slot freed by pop
  // keeps its text until a push overwrites it.
  [[nodiscard]] std::size_t textBytes() const { return keptText; }

private:
  std::int32_t maxSize;
  std::unique_ptr<std::string[]> pstack;
  std::int32_t currentSize = 0;
  LineOutput out;
  std::size_t keptText = 0;
  RenderedEntries rendered;
};
