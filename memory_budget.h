#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

// What a run may take of memory, and how it is shared: the stack's slots
// first, reserved at creation, then the text of the strings.
//
// A long string's text can be in memory three times at once: as the word
// read, in its slot, and in the copy pop hands out. (While the word is
// read, its old and new storage are both held as it grows; when it is
// pushed, the word and the copy push stores.) So the text the stack holds
// and the word being read share a third of what the slots leave.
class MemoryBudget {
public:
  static constexpr std::uint64_t kTextCopies = 3;
  // What one slot takes, whatever it holds.
  static constexpr std::uint64_t kSlotBytes = sizeof(std::string);

  explicit MemoryBudget(std::uint64_t bytes) : total(bytes) {}

  // The heap storage a string takes: none while it fits in its slot.
  static std::size_t heapBytes(const std::string& s) {
    return s.capacity() > inlineBytes() ? s.capacity() : 0;
  }

  // The largest capacity whose slots fit, at most the largest 32-bit one.
  [[nodiscard]] std::int32_t largestCapacity() const;

  // The most storage the turn's word may take while a stack of `capacity`
  // slots holds `heldBytes` of text on the heap. A word that fits in a
  // string's own storage needs none, so "x" can always be read.
  [[nodiscard]] std::size_t wordLimit(std::int32_t capacity,
                                      std::uint64_t heldBytes) const {
    const std::uint64_t share = (total - slotBytes(capacity)) / kTextCopies;
    const std::uint64_t left = heldBytes < share ? share - heldBytes : 0;
    return static_cast<std::size_t>(
        std::max<std::uint64_t>(left, inlineBytes()));
  }

  [[nodiscard]] std::uint64_t bytes() const { return total; }

private:
  // What a string holds in its slot, without storage of its own.
  static std::size_t inlineBytes() { return std::string().capacity(); }

  static std::uint64_t slotBytes(std::int32_t capacity) {
    return static_cast<std::uint64_t>(capacity) * kSlotBytes;
  }

  std::uint64_t total;
};
