#pragma once

// The stack of strings itself, as the dialogue and any other client use
// it.

#include "output.h"
#include "rendered_entries.h"
#include "stack_costs.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace stack_of_strings {

// A last-in-first-out stack of strings with a capacity fixed at creation.
// It speaks for itself on its output: refused operations, the push that
// fills it and its report are messages there, never exceptions or error
// codes.
//
// The capacity must be from 0 to what the caller's memory allows (see
// stack_costs.h); reserving the slots and their report's entries is the
// only thing that can fail (std::bad_alloc, as for a negative capacity),
// besides the storage a push copies into. The slots never move, and a popped
// slot keeps its text until a push overwrites it.
class StackArray {
public:
  // Whether a stack that costs `now` may take `more` bytes of the heap for
  // its report (see RenderedEntries), beside its strings' own storage.
  using GrowthRule =
      std::function<bool(const StackCost& now, std::size_t more)>;

  // Writes to standard output.
  explicit StackArray(std::int32_t _maxSize)
      : StackArray(_maxSize, standardOutput()) {}
  // Where `rule` is empty, the report takes what it needs.
  StackArray(std::int32_t _maxSize, Output& output, GrowthRule rule = {});

  void push(std::string s);
  // The former top, or the empty string (with a message) when empty.
  std::string pop();
  [[nodiscard]] bool isEmpty() const;
  [[nodiscard]] std::int32_t getSize() const;
  void printStack() const;

  // Gives back what the report keeps beyond its slots' reservation, which
  // is only a cache: the same reports come from the slots. False where it
  // kept nothing more.
  bool releaseReportCache() { return rendered.releaseBlocks(); }

  // What the stack costs in memory now.
  [[nodiscard]] StackCost cost() const {
    return {stack_costs::slotsBytes(maxSize), slotText + rendered.grownBytes()};
  }

private:
  std::int32_t maxSize;
  std::unique_ptr<std::string[]> pstack;
  std::int32_t currentSize = 0;
  Output& out;
  std::size_t slotText = 0; // the slots' heap storage, free ones included
  RenderedEntries rendered;
  GrowthRule growthRule; // none: the report takes what it needs
};

} // namespace stack_of_strings
