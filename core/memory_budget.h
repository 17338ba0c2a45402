#pragma once

// The memory a run may use, as one pure rule over the facts a platform
// measures: the largest size to name, and what each word may take.

#include "stack_costs.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace stack_of_strings {

// The two largest gaps of an address space, in bytes, largest first, and
// how much smaller each may be at the next start, where the kernel lays
// out memory at random.
struct AddressGaps {
  std::uint64_t largest = UINT64_MAX;
  std::uint64_t next = UINT64_MAX;
  std::uint64_t shift = 0;

  [[nodiscard]] AddressGaps lessShift() const {
    return {largest > shift ? largest - shift : 0,
            next > shift ? next - shift : 0, 0};
  }

  bool operator==(const AddressGaps&) const = default;
};

// Pages of 4 KiB, what most processors use.
constexpr std::uint64_t kSmallPageBytes = 4096;
// The largest pages of the systems the program runs on most (arm64 and
// ppc64el may have them): where the page size is unknown, the rule counts
// with these, so that it never counts too little.
constexpr std::uint64_t kLargePageBytes = 64 * 1024ULL;

// One limit on the memory a run may use, as its platform measured it: the
// bytes left under it, and how many of them may be gone by the next
// measurement for no fault of the run's (a count the system keeps loosely,
// a layout that moves from one start to the next).
struct MemoryBound {
  std::uint64_t bytes;
  std::uint64_t uncertain = 0;

  bool operator==(const MemoryBound&) const = default;
};

// The bytes left under `limit` where `used` of them are taken:
// MemoryFacts::kUnknown where the limit is, all of it where what is used
// is unknown.
constexpr std::uint64_t leftUnder(std::uint64_t limit, std::uint64_t used) {
  if (limit == UINT64_MAX || used == UINT64_MAX) {
    return limit;
  }
  return limit > used ? limit - used : 0;
}

// What a platform measured of the memory a run may use.
struct MemoryFacts {
  static constexpr std::uint64_t kUnknown = UINT64_MAX;

  // Every limit it could measure; none is no limit.
  std::vector<MemoryBound> bounds;
  // Adds a bound of `bytes`, where they are known.
  void bound(std::uint64_t bytes, std::uint64_t uncertain = 0) {
    if (bytes != kUnknown) {
      bounds.push_back({bytes, uncertain});
    }
  }
  // Where pointers have 32 bits, the two largest gaps of the address
  // space and how they may move (what is unmapped in all is a bound).
  AddressGaps gaps;
  // The size of a page of memory, which blocks are rounded up to.
  std::uint64_t pageBytes = kUnknown;
  // The page size to count with: kLargePageBytes where it is unknown.
  [[nodiscard]] std::uint64_t pageOrLargest() const {
    return pageBytes != kUnknown ? pageBytes : kLargePageBytes;
  }
  // Some of the facts could not be read (for want of a descriptor, say):
  // a limit they would have said is not known to be none.
  bool unread = false;
};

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

  // `uncertainBytes` of `bytes` may be gone by the next time they are
  // measured, for no fault of the run's. The stack's two blocks must each fit
  // in a gap of `gaps`, as well as in the bytes, and each may be rounded up to
  // a page of `pageBytes`.
  explicit MemoryBudget(std::uint64_t bytes, std::uint64_t uncertainBytes = 0,
                        AddressGaps gaps = {},
                        std::uint64_t pageBytes = kSmallPageBytes)
      : total(bytes), uncertain(std::min(bytes, uncertainBytes)), room(gaps),
        page(pageBytes) {}

  // The same budget, less `bytes` that something else takes first.
  [[nodiscard]] MemoryBudget less(std::uint64_t bytes) const {
    return MemoryBudget(total > bytes ? total - bytes : 0, uncertain, room,
                        page);
  }

  // The largest capacity to name: one whose slots fit even without the
  // uncertain bytes, and whose blocks fit the gaps as they may be next
  // time, so that it still fits when measured again.
  [[nodiscard]] std::int32_t largestMaxSize() const {
    return maxSizeIn(total - uncertain, room.lessShift());
  }

  // Whether the slots of `maxSize` fit now.
  [[nodiscard]] bool takes(std::int32_t maxSize) const {
    return maxSize <= maxSizeIn(total, room);
  }

  // The most storage the turn's word may take beside a stack that costs
  // `stack`. A word that fits inside a string's own object needs none, so
  // "x" can always be read.
  [[nodiscard]] std::size_t wordLimit(const StackCost& stack) const {
    return static_cast<std::size_t>(
        std::max<std::uint64_t>(left(stack), stack_costs::inlineBytes()));
  }

  // Whether a stack that costs `stack` may hold `more` bytes besides.
  [[nodiscard]] bool allows(const StackCost& stack, std::uint64_t more) const {
    return more <= left(stack);
  }

  bool operator==(const MemoryBudget&) const = default;

private:
  // What the text's share leaves beside what a stack holds: the text the
  // stack holds and the word being read share a third of what the slots
  // leave.
  [[nodiscard]] std::uint64_t left(const StackCost& stack) const {
    const std::uint64_t reserved =
        stack_costs::ownBytes(page) + stack.reservedBytes;
    const std::uint64_t text = total > reserved ? total - reserved : 0;
    const std::uint64_t share = text / kTextCopies;
    return stack.heldBytes < share ? share - stack.heldBytes : 0;
  }

  // The largest capacity whose slots fit in `bytes` and whose blocks fit
  // in the gaps, at most the largest 32-bit one.
  [[nodiscard]] std::int32_t maxSizeIn(std::uint64_t bytes,
                                       const AddressGaps& gaps) const;
  [[nodiscard]] bool blocksFit(std::int32_t maxSize,
                               const AddressGaps& gaps) const;

  std::uint64_t total;
  std::uint64_t uncertain;
  AddressGaps room;
  std::uint64_t page;
};

// The budget those facts allow: the least of the bounds, less what of it
// may be gone by the next measurement where the size is named (of two
// bounds of as many bytes, the more uncertain), within the gaps, in pages
// of the page size (kLargePageBytes where that is unknown). Where facts
// went unread, the budget is none.
[[nodiscard]] MemoryBudget budgetFor(const MemoryFacts& facts);

} // namespace stack_of_strings
