#include "memory_budget.h"

#include <algorithm>
#include <limits>

std::int32_t MemoryBudget::largestCapacity() const {
  return static_cast<std::int32_t>(std::min<std::uint64_t>(
      std::numeric_limits<std::int32_t>::max(), total / kSlotBytes));
}
