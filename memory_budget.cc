/*
 * Turns a byte count into a number of slots; a budget no larger than the fixed bytes gives 0.
 */
#include "memory_budget.h"

#include <algorithm>
#include <limits>

std::int32_t MemoryBudget::capacityIn(std::uint64_t bytes) {
  const std::uint64_t forSlots = bytes > kFixedBytes ? bytes - kFixedBytes : 0;
  return static_cast<std::int32_t>(std::min<std::uint64_t>(
      std::numeric_limits<std::int32_t>::max(), forSlots / slotCost()));
}
