#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

// What a run may take of memory, and how it is shared: the stack's slots
// first, reserved at creation with everything a full stack of short
// strings needs, then the text of the longer strings.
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
  // Made with the stack beside what its slots cost: the headers and the
  // page rounding of its two reservations.
  static constexpr std::uint64_t kFixedBytes = 64 * 1024ULL;

  // What a string holds in its slot, without storage of its own.
  static std::size_t inlineBytes() { return std::string().capacity(); }
  // The report's entry ("text, ") of the longest such string.
  static std::size_t entryBytes() { return inlineBytes() + 2; }
  // What each slot costs, whatever it comes to hold: itself, the entry
  // reserved for it, and a byte for the page tables that map both.
  static std::uint64_t slotCost() { return kSlotBytes + entryBytes() + 1; }

  // `uncertainBytes` of `bytes` may be gone by the next time they are
  // measured, for no fault of the run's (a memory cgroup's usage as the
  // kernel counts it moves so).
  explicit MemoryBudget(std::uint64_t bytes, std::uint64_t uncertainBytes = 0)
      : total(bytes), uncertain(std::min(bytes, uncertainBytes)) {}

  // The same budget, less `bytes` that something else takes first.
  [[nodiscard]] MemoryBudget less(std::uint64_t bytes) const {
    return MemoryBudget(total > bytes ? total - bytes : 0, uncertain);
  }

  // The heap storage a string takes: none while it fits in its slot.
  static std::size_t heapBytes(const std::string& s) {
    return s.capacity() > inlineBytes() ? s.capacity() : 0;
  }

  // The largest capacity to name: one whose slots fit even without the
  // uncertain bytes, so that it still fits when measured again.
  [[nodiscard]] std::int32_t largestCapacity() const {
    return capacityIn(total - uncertain);
  }

  // Whether the slots of `capacity` fit now.
  [[nodiscard]] bool takes(std::int32_t capacity) const {
    return capacity <= capacityIn(total);
  }

  // The most storage the turn's word may take while a stack of `capacity`
  // slots holds `heldBytes` on the heap beyond what its slots cost. A word
  // that fits in a string's own storage needs none, so "x" can always be
  // read.
  [[nodiscard]] std::size_t wordLimit(std::int32_t capacity,
                                      std::uint64_t heldBytes) const {
    const std::uint64_t share = textBytes(capacity) / kTextCopies;
    const std::uint64_t left = heldBytes < share ? share - heldBytes : 0;
    return static_cast<std::size_t>(
        std::max<std::uint64_t>(left, inlineBytes()));
  }

  [[nodiscard]] std::uint64_t bytes() const { return total; }

private:
  // The largest capacity whose slots fit in `bytes`, at most the largest
  // 32-bit one.
  static std::int32_t capacityIn(std::uint64_t bytes);

  // What a stack of `capacity` slots leaves for text.
  [[nodiscard]] std::uint64_t textBytes(std::int32_t capacity) const {
    const std::uint64_t stack =
        kFixedBytes + static_cast<std::uint64_t>(capacity) * slotCost();
    return total > stack ? total - stack : 0;
  }

  std::uint64_t total;
  std::uint64_t uncertain;
};
