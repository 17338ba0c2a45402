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
// The largest pages Linux is built with on the processors it runs on most
// (arm64 and ppc64el may have them): where the page size is unknown, the
// rule counts with these, so that it never counts too little.
constexpr std::uint64_t kLargePageBytes = 64 * 1024ULL;

// What the platform can tell of the memory a run may use, each figure in
// bytes, kUnknown wherever it could not be told.
struct MemoryFacts {
  static constexpr std::uint64_t kUnknown = UINT64_MAX;

  // One memory cgroup the run is in, or one above it: what it may hold,
  // what it holds, and how much of that is inactive file cache, which the
  // kernel gives back on demand.
  struct Group {
    std::uint64_t limit = kUnknown;
    std::uint64_t usage = kUnknown;
    std::uint64_t inactiveFile = kUnknown;

    bool operator==(const Group&) const = default;
  };

  std::uint64_t available = kUnknown; // what the machine has available
  std::uint64_t physical = kUnknown;  // its memory, where that is unknown
  std::uint64_t addressSpaceLimit = kUnknown;
  std::uint64_t mapped = kUnknown; // the address space in use
  std::uint64_t dataLimit = kUnknown;
  std::uint64_t data = kUnknown; // the data segment in use
  std::vector<Group> groups;     // only those with a limit
  // Where pointers have 32 bits, the addresses run out before memory
  // does: what is left unmapped of them, and its largest gaps.
  std::uint64_t unmapped = kUnknown;
  AddressGaps gaps;
  // The processors the kernel may keep a memory cgroup's charges on.
  std::uint64_t processors = 1;
  // The size of a page of memory, which blocks are rounded up to and
  // cgroups are charged in.
  std::uint64_t pageBytes = kUnknown;
  // The page size to count with: kLargePageBytes where it is unknown.
  [[nodiscard]] std::uint64_t pageOrLargest() const {
    return pageBytes != kUnknown ? pageBytes : kLargePageBytes;
  }
  // Some of the facts could not be read for want of a descriptor: what is
  // unknown of them is not known to be no limit.
  bool unread = false;
  // How much more the same run may map at its next start, where the kernel
  // lays out memory at random (the stack's offset moves what it maps).
  std::uint64_t mappedShift = 0;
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
  // measured, for no fault of the run's (a memory cgroup's usage as the
  // kernel counts it moves so). The stack's two blocks must each fit in a
  // gap of `gaps`, as well as in the bytes, and each may be rounded up to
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

// The kernel charges a memory cgroup in batches of 64 pages for each
// processor, and counts a batch as used once it is taken: the usage it
// reports may move by that much a processor from one moment to the next.
constexpr std::uint64_t kPagesInAChargeBatch = 64;
constexpr std::uint64_t chargeBatchBytes(std::uint64_t pageBytes) {
  return kPagesInAChargeBatch * pageBytes;
}

// The budget those facts allow: the least of
//  - what the machine has available (its physical memory where that is
//    unknown);
//  - every memory cgroup's limit less its usage, the inactive file cache
//    not counted as used;
//  - the address-space limit less what is mapped, and the data limit less
//    the data segment;
//  - what is unmapped of the address space, where its gaps are known.
// Where a cgroup is what bounds it, a charge batch for each processor is
// uncertain; where the address-space limit does, what may be mapped more
// at the next start; where the unmapped addresses do, how much the gaps
// may move. Whatever is unknown counts as no limit, but for the page
// size, which counts as kLargePageBytes; where facts went unread, the
// budget is none.
[[nodiscard]] MemoryBudget budgetFor(const MemoryFacts& facts);

} // namespace stack_of_strings
