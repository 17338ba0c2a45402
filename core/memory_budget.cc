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

namespace {

constexpr std::uint64_t kUnknown = MemoryFacts::kUnknown;

// A usage that is unknown counts as none.
std::uint64_t headroom(std::uint64_t limit, std::uint64_t usage) {
  if (limit == kUnknown) {
    return kUnknown;
  }
  if (usage == kUnknown) {
    return limit;
  }
  return limit > usage ? limit - usage : 0;
}

// What a group uses that the kernel will not give back on demand: its
// usage less its inactive file cache, as a container's working set is
// counted.
std::uint64_t usageBeyondCache(const MemoryFacts::Group& group) {
  if (group.usage == kUnknown || group.inactiveFile == kUnknown) {
    return group.usage;
  }
  return group.usage > group.inactiveFile ? group.usage - group.inactiveFile
                                          : 0;
}

} // namespace

MemoryBudget budgetFor(const MemoryFacts& facts) {
  if (facts.unread) {
    return MemoryBudget(0);
  }
  const std::uint64_t available =
      facts.available != kUnknown ? facts.available : facts.physical;
  const std::uint64_t addressSpace =
      headroom(facts.addressSpaceLimit, facts.mapped);
  const std::uint64_t others =
      std::min({available, addressSpace, headroom(facts.dataLimit, facts.data),
                facts.unmapped});
  std::uint64_t cgroups = kUnknown;
  for (const MemoryFacts::Group& group : facts.groups) {
    cgroups = std::min(cgroups, headroom(group.limit, usageBeyondCache(group)));
  }
  const std::uint64_t page = facts.pageOrLargest();
  if (cgroups < others) {
    return MemoryBudget(cgroups, facts.processors * chargeBatchBytes(page),
                        facts.gaps, page);
  }
  std::uint64_t moved = 0;
  if (others == facts.unmapped && others != kUnknown) {
    moved = facts.gaps.shift;
  } else if (others == addressSpace && others != kUnknown) {
    moved = facts.mappedShift;
  }
  return MemoryBudget(others, moved, facts.gaps, page);
}

} // namespace stack_of_strings
