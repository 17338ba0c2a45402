#include "memory_budget.h"

#include <algorithm>
#include <limits>

namespace stack_of_strings {

std::int32_t MemoryBudget::maxSizeIn(std::uint64_t bytes,
                                     const AddressGaps& gaps) const {
  const std::uint64_t own = stack_costs::ownBytes(page);
  const std::uint64_t forSlots = bytes > own ? bytes - own : 0;
  auto high = static_cast<std::int32_t>(
      std::min<std::uint64_t>(std::numeric_limits<std::int32_t>::max(),
                              forSlots / stack_costs::slotBytes()));
  if (blocksFit(high, gaps)) {
    return high;
  }
  // Between `low`, whose blocks fit (a stack of none is always made), and
  // `high`, whose do not.
  std::int32_t low = 0;
  while (low + 1 < high) {
    const std::int32_t middle = low + (high - low) / 2;
    (blocksFit(middle, gaps) ? low : high) = middle;
  }
  return low;
}

// Each block is one malloc gives, in a gap of its own or both in the
// largest.
bool MemoryBudget::blocksFit(std::int32_t maxSize,
                             const AddressGaps& gaps) const {
  const std::uint64_t strings = stack_costs::stringsBlockBytes(maxSize, page);
  const std::uint64_t entries = stack_costs::entriesBlockBytes(maxSize, page);
  const std::uint64_t larger = std::max(strings, entries);
  const std::uint64_t smaller = std::min(strings, entries);
  if (larger > stack_costs::kLargestBlock) {
    return false;
  }
  return larger <= gaps.largest &&
         (smaller <= gaps.next || smaller <= gaps.largest - larger);
}

MemoryBudget budgetFor(const MemoryFacts& facts) {
  if (facts.unread) {
    return MemoryBudget(0);
  }
  MemoryBound least{MemoryFacts::kUnknown};
  for (const MemoryBound& bound : facts.bounds) {
    if (bound.bytes < least.bytes ||
        (bound.bytes == least.bytes && bound.uncertain > least.uncertain)) {
      least = bound;
    }
  }
  return MemoryBudget(least.bytes, least.uncertain, facts.gaps,
                      facts.pageOrLargest());
}

} // namespace stack_of_strings
